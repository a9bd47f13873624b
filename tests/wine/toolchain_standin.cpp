// Stands in for arm-none-eabi-gcc.exe / arm-none-eabi-ld.exe of a Windows GNU Arm
// toolchain: hands the work, with Windows paths turned into Linux ones, to the Linux
// program of the same name, prints its output and returns its exit code.
#include <windows.h>

#include <cstdio>
#include <string>

#include "wine_unix.h"

namespace {

bool LooksLikeWindowsPath(const std::wstring& arg) {
    return arg.size() >= 3 && arg[1] == L':' && (arg[2] == L'\\' || arg[2] == L'/');
}

std::wstring OwnName() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name(path, n);
    name = name.substr(name.find_last_of(L"\\/") + 1);
    if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".exe") == 0) name.resize(name.size() - 4);
    return name;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    const std::string unixCwd = wine_unix::UnixPath(cwd);
    const std::string logName = "standin-" + std::to_string(GetCurrentProcessId()) + ".log";
    const std::string log = unixCwd + "/" + logName;
    // sh -c 'cd "$1" && out="$2" && shift 2 && exec "$@" >"$out" 2>&1' sh <cwd> <log> <program> <args...>
    std::vector<std::string> command{"sh",
                                     "-c",
                                     "cd \"$1\" && out=\"$2\" && shift 2 && exec \"$@\" >\"$out\" 2>&1",
                                     "sh",
                                     unixCwd,
                                     log,
                                     wine_unix::Utf8(OwnName())};
    // The Linux program writes its output under a temporary name, moved into place when
    // it is whole: a Windows linker holds its output locked until then, and the tool
    // waits for that; a Linux one takes no Windows lock.
    std::wstring output;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        const bool isOutput = i > 1 && std::wstring(argv[i - 1]) == L"-o" && LooksLikeWindowsPath(arg);
        if (isOutput) output = arg;
        command.push_back(LooksLikeWindowsPath(arg) ? wine_unix::UnixPath(arg) + (isOutput ? ".part" : "")
                                                    : wine_unix::Utf8(arg));
    }
    const int code = wine_unix::Spawn(command);
    if (!output.empty()) {
        const std::wstring part = output + L".part";
        if (code == 0)
            MoveFileExW(part.c_str(), output.c_str(), MOVEFILE_REPLACE_EXISTING);
        else
            DeleteFileW(part.c_str());
    }
    // The output went to a file in the working folder: show it in the script's console.
    const std::wstring dosLog = std::wstring(cwd) + L"\\" + wine_unix::Wide(logName);
    HANDLE file = CreateFileW(dosLog.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) fwrite(buffer, 1, got, stdout);
        CloseHandle(file);
        DeleteFileW(dosLog.c_str());
    }
    fflush(stdout);
    // At a keyboard the batch file's pause holds the console after an error for as long as
    // the user reads it; the console of these tests has no keyboard, so pause returns at
    // once. The stand-in takes that time itself, so that a failed build lasts as long as
    // it would for a user (a build that ends within two seconds is one whose batch file
    // never ran, as far as Tarnwick.exe can tell). A link that succeeds is followed by
    // the script's TIMEOUT 2, but under a busy machine Wine's cmd has been seen failing to
    // start it ("Can't recognize 'TIMEOUT  2'"); the stand-in linker holds those two
    // seconds itself, so that such a build is not taken for one that never ran.
    if (code != 0)
        Sleep(3000);
    else if (_wcsicmp(OwnName().c_str(), L"arm-none-eabi-ld") == 0)
        Sleep(2000);
    return code;
}
