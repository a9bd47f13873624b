/*
 * Converts text between UTF-8 and the system's ANSI code page, with UTF-16 as the step in between.
 * Each direction first asks Windows for the size, then converts into a buffer of that size and
 * cuts the result at the first NUL.
 */
#include "platform/win32/ansi_code_page.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace tarnwick::win32 {
namespace {

std::string CutAtNul(std::string text) {
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

}  // namespace

std::string WindowsAnsiCodePage::ToAnsi(std::string_view utf8) const {
    const std::wstring wide = Wide(utf8);
    // A zero length is an error to WideCharToMultiByte, so empty text never gets that far.
    if (wide.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return CutAtNul(std::move(out));
}

std::string WindowsAnsiCodePage::FromAnsi(std::string_view ansi) const {
    if (ansi.empty()) return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), n);
    return CutAtNul(Utf8(wide));
}

void UseWindowsAnsiCodePage() {
    // Static because its address is handed on and has to stay valid after this function returns.
    static const WindowsAnsiCodePage codePage;
    SetPlatformCodePage(&codePage);
}

}  // namespace tarnwick::win32
