// Test-only bridge from a Windows program under Wine to the Linux side: start a Linux
// program and wait for it, and turn Windows paths into Linux ones.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace wine_unix {

// GetProcAddress gives a FARPROC; going through void (*)(), the one function type that
// matches every other, says that the cast to the real type is meant.
template <typename Fn>
Fn Function(const wchar_t* module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(module), name)));
}

// Runs argv on Linux and returns its exit code (-1 when Wine offers no bridge).
inline int Spawn(const std::vector<std::string>& argv) {
    using SpawnFn = LONG(__cdecl*)(char* const[], int);
    static const auto spawn = Function<SpawnFn>(L"ntdll.dll", "__wine_unix_spawnvp");
    if (!spawn) return -1;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return static_cast<int>(spawn(args.data(), 1));
}

// "C:\x\y" -> "/home/.../drive_c/x/y" ("" when Wine cannot tell).
inline std::string UnixPath(const std::wstring& windowsPath) {
    using ConvertFn = char*(__cdecl*)(const wchar_t*);
    static const auto convert = Function<ConvertFn>(L"kernel32.dll", "wine_get_unix_file_name");
    if (!convert) return "";
    char* unix = convert(windowsPath.c_str());
    if (!unix) return "";
    std::string result = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

inline std::wstring Wide(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

inline std::string Utf8(const std::wstring& wide) {
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace wine_unix
