// Starts a program with CreateProcessW, no command interpreter in between.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/system_error.h"
#include "platform/win32/wide.h"

namespace tarnwick::platform {
namespace {

// One argument quoted so that the C run-time's splitting gives it back unchanged.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
        else line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

class WindowsProgramRunner final : public ProgramRunner {
public:
    ProgramRun Run(const std::vector<std::string>& argv, const std::string& workFolder) override {
        ProgramRun run;
        if (argv.empty()) {
            run.error = "no program given";
            return run;
        }
        std::wstring line;
        for (const std::string& arg : argv) AppendQuoted(line, win32::Wide(arg));
        std::wstring program = win32::Wide(FindOnPath(argv[0]));
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION pi{};
        const std::wstring folder = win32::Wide(workFolder);
        if (!CreateProcessW(program.empty() ? nullptr : program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                            nullptr, folder.empty() ? nullptr : folder.c_str(), &si, &pi)) {
            run.error = win32::DescribeSystemError(GetLastError());
            return run;
        }
        run.started = true;
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        run.exitCode = static_cast<int>(code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return run;
    }
};

}  // namespace

std::unique_ptr<ProgramRunner> MakeProgramRunner() { return std::make_unique<WindowsProgramRunner>(); }

}  // namespace tarnwick::platform
