/*
 * Answers where programs and folders are, and whether error output can show UTF-8. Paths come from
 * Windows as UTF-16 and leave as UTF-8, folders with a trailing separator so that a file name can
 * be appended directly.
 */
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace tarnwick::platform {
namespace {

std::string WithSeparator(std::wstring folder) {
    if (folder.empty() || folder.back() != L'\\') folder += L'\\';
    return win32::Utf8(folder);
}

bool HasSeparator(const std::string& path) { return path.find_first_of("\\/:") != std::string::npos; }

}  // namespace

std::string FindOnPath(const std::string& program) {
    const std::wstring name = win32::Wide(program);
    // A name with a separator or drive colon is tested where it points, first as given and then
    // with ".exe"; the search path is not consulted.
    if (HasSeparator(program)) {
        for (const std::wstring& candidate : {name, name + L".exe"}) {
            const DWORD attrs = GetFileAttributesW(candidate.c_str());
            if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY)) return win32::Utf8(candidate);
        }
        return "";
    }
    wchar_t found[MAX_PATH * 4];
    const DWORD n = SearchPathW(nullptr, name.c_str(), L".exe", static_cast<DWORD>(std::size(found)), found, nullptr);
    // A result as large as the buffer or larger is the size needed, not a path.
    if (n == 0 || n >= std::size(found)) return "";
    return win32::Utf8(std::wstring(found, n));
}

std::string ExecutableFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return ".\\";
        // A truncated path fills the buffer and returns its full size, so only a smaller n proves
        // the path complete; otherwise the buffer doubles and the call repeats.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    // "C:\Tools\app.exe" is cut to "C:\Tools" and becomes "C:\Tools\".
    return WithSeparator(path.substr(0, path.find_last_of(L'\\')));
}

std::string CurrentFolder() {
    // This size includes the NUL, while the second call's count does not: "C:\work" gives 8, then
    // 7, hence the resize.
    const DWORD n = GetCurrentDirectoryW(0, nullptr);
    std::wstring dir(n, L'\0');
    const DWORD got = GetCurrentDirectoryW(n, dir.data());
    dir.resize(got);
    return WithSeparator(dir);
}

bool OutputTakesUtf8() {
    // A file or a pipe takes the bytes as they are; a console shows them in its code page.
    DWORD mode = 0;
    // GetConsoleMode fails on a handle that is no console, which is how a redirected standard
    // error is recognised.
    if (!GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode)) return true;
    return GetConsoleOutputCP() == CP_UTF8;
}

}  // namespace tarnwick::platform
