/*
 * Prepares a console program's text handling: ANSI code page, console output and arguments. If the
 * command line cannot be split, argc and argv stay as they were.
 */
#include "platform/win32/console_program.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/ansi_code_page.h"
#include "platform/win32/wide.h"

namespace tarnwick::win32 {

namespace {
UINT g_consoleCodePage = 0;
// The console's code page belongs to the whole console window: give it back.
void RestoreConsoleCodePage() { SetConsoleOutputCP(g_consoleCodePage); }
}  // namespace

void PrepareConsoleProgram(int& argc, char**& argv) {
    UseWindowsAnsiCodePage();
    g_consoleCodePage = GetConsoleOutputCP();
    // GetConsoleOutputCP gives 0 without a console. The restore is registered only after a
    // successful switch, so there is always a real value to return to.
    if (g_consoleCodePage != 0 && SetConsoleOutputCP(CP_UTF8)) std::atexit(RestoreConsoleCodePage);
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return;
    static std::vector<std::string> storage;
    static std::vector<char*> pointers;
    storage.clear();
    for (int i = 0; i < count; ++i) storage.push_back(Utf8(wide[i]));
    LocalFree(wide);
    pointers.clear();
    // Pointers are taken once all strings are stored, because a growing vector moves its strings
    // and would leave earlier pointers dangling.
    for (std::string& s : storage) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    argc = count;
    argv = pointers.data();
}

}  // namespace tarnwick::win32
