// Starts a program with CreateProcessW, no command interpreter in between.
#include <windows.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "platform/platform.h"
#include "platform/win32/system_error.h"
#include "platform/win32/wide.h"

namespace tarnwick::platform {
namespace {

// A program named by a relative path ("bin\\arm-none-eabi-gcc") is meant within the folder
// it runs in, as on POSIX; CreateProcessW would look for it in ours.
std::string ProgramWithin(const std::string& program, const std::string& workFolder) {
    const std::filesystem::path path(win32::Wide(program));
    if (workFolder.empty() || !path.has_parent_path() || path.has_root_name() || path.has_root_directory())
        return program;
    std::string folder = workFolder;
    if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
    return folder + program;
}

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
        if (c == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// Reads a pipe to its end.
void ReadAll(HANDLE pipe, std::string& into) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) into.append(buffer, got);
}

class WindowsProgramRunner final : public ProgramRunner {
public:
    ProgramRun Run(const std::vector<std::string>& argv, const std::string& workFolder) override {
        return Start(argv, workFolder, GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE), {});
    }

    ProgramRun RunCollected(const std::vector<std::string>& argv, const std::string& workFolder, std::string& out,
                            std::string& err) override {
        ProgramRun run;
        // The ends the program writes to are inherited; ours are not, so that the pipes
        // end when the program does.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
        if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) {
            run.error = win32::DescribeSystemError(GetLastError());
            return run;
        }
        if (!CreatePipe(&errRead, &errWrite, &inherit, 0)) {
            run.error = win32::DescribeSystemError(GetLastError());
            CloseHandle(outRead);
            CloseHandle(outWrite);
            return run;
        }
        SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
        // Both pipes are read at once: a program that fills one while we wait on the
        // other would otherwise wait for ever.
        run = Start(argv, workFolder, outWrite, errWrite, [&] {
            CloseHandle(outWrite);
            CloseHandle(errWrite);
            outWrite = errWrite = nullptr;
            std::thread errors([&] { ReadAll(errRead, err); });
            ReadAll(outRead, out);
            errors.join();
        });
        if (outWrite) CloseHandle(outWrite);
        if (errWrite) CloseHandle(errWrite);
        CloseHandle(outRead);
        CloseHandle(errRead);
        return run;
    }

private:
    // Starts the program with these handles for its output and error, runs `whileRunning`
    // (when given) once it has started, and waits for it to end.
    static ProgramRun Start(const std::vector<std::string>& argv, const std::string& workFolder, HANDLE output,
                            HANDLE error, const std::function<void()>& whileRunning) {
        ProgramRun run;
        if (argv.empty()) {
            run.error = "no program given";
            return run;
        }
        std::wstring line;
        for (const std::string& arg : argv) AppendQuoted(line, win32::Wide(arg));
        std::wstring program = win32::Wide(FindOnPath(ProgramWithin(argv[0], workFolder)));
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = output;
        si.hStdError = error;
        PROCESS_INFORMATION pi{};
        const std::wstring folder = win32::Wide(workFolder);
        if (!CreateProcessW(program.empty() ? nullptr : program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                            nullptr, folder.empty() ? nullptr : folder.c_str(), &si, &pi)) {
            run.error = win32::DescribeSystemError(GetLastError());
            return run;
        }
        run.started = true;
        if (whileRunning) whileRunning();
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
