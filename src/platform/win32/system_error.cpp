/*
 * Turns a Windows error number into UTF-8 text, either as the system words it or trimmed and
 * followed by the number.
 */
#include "platform/win32/system_error.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace tarnwick::win32 {

std::string SystemErrorText(std::uint32_t code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the call allocates the text itself and stores its address in `text`,
    // hence the cast; LocalFree has to release it.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string result = text ? Utf8(text) : std::string();
    if (text) LocalFree(text);
    return result;
}

std::string DescribeSystemError(std::uint32_t code) {
    std::string text = SystemErrorText(code);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text + " (error " + std::to_string(code) + ")";
}

}  // namespace tarnwick::win32
