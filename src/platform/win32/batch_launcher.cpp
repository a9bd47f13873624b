/*
 * Starts a command line through CreateProcessW and hands back an object to wait on, and shows
 * errors in a message box. The launcher also supplies the current environment as UTF-8 strings and
 * the code and text of a system error. When Start returns null, the caller asks for LastErrorCode
 * next.
 */
#include "platform/win32/batch_launcher.h"

#include <windows.h>

#include "platform/win32/system_error.h"
#include "platform/win32/wide.h"

namespace tarnwick::win32 {
namespace {

// Owns both handles from CreateProcessW. Destroying it only closes them; a process still running
// goes on.
class WindowsBatchProcess final : public BatchProcess {
public:
    explicit WindowsBatchProcess(const PROCESS_INFORMATION& pi) : info_(pi) {}
    ~WindowsBatchProcess() override {
        CloseHandle(info_.hProcess);
        CloseHandle(info_.hThread);
    }
    BatchWait WaitForExit(std::uint32_t milliseconds) override {
        switch (WaitForSingleObject(info_.hProcess, milliseconds)) {
            case WAIT_OBJECT_0: return BatchWait::Ended;
            case WAIT_TIMEOUT: return BatchWait::TimedOut;
            default: return BatchWait::Failed;
        }
    }
    std::uint32_t ProcessId() const override { return info_.dwProcessId; }

private:
    PROCESS_INFORMATION info_;
};

class WindowsBatchLauncher final : public BatchLauncher {
public:
    std::vector<std::string> EnvironmentStrings() override {
        std::vector<std::string> strings;
        wchar_t* block = GetEnvironmentStringsW();
        if (!block) return strings;
        // The block is a run of NUL-terminated strings closed by an empty one. With "A=1", "B=2"
        // and the empty end, p moves 4 characters at a time and stops at the last NUL.
        for (const wchar_t* p = block; *p; p += wcslen(p) + 1) strings.push_back(Utf8(p));
        FreeEnvironmentStringsW(block);
        return strings;
    }

    std::unique_ptr<BatchProcess> Start(const std::string& commandLine, const std::string& workFolder,
                                        const std::string& environmentBlock) override {
        // CreateProcessW may write into the command line: it gets a buffer of its own.
        std::wstring line = Wide(commandLine);
        // Leaves room for at least one NUL and never less than 1000 characters: a line of 20 gets
        // 1000, one of 1500 gets 1501.
        line.resize(std::max<std::size_t>(line.size() + 1, 1000), L'\0');
        std::wstring environment = Wide(environmentBlock);
        const std::wstring folder = Wide(workFolder);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        // The environment is UTF-16, and without CREATE_UNICODE_ENVIRONMENT Windows would read it
        // as ANSI. FALSE keeps our inheritable handles out of the child.
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                            environment.data(), folder.c_str(), &si, &pi))
            return nullptr;
        return std::make_unique<WindowsBatchProcess>(pi);
    }

    // The code belongs to the calling thread and the next Win32 call may replace it, so read it
    // straight after the failure.
    std::int32_t LastErrorCode() override { return static_cast<std::int32_t>(GetLastError()); }

    std::string SystemErrorText(std::int32_t code) override {
        // The qualifier reaches the free function; the bare name would find this method and
        // recurse without end.
        return win32::SystemErrorText(static_cast<std::uint32_t>(code));
    }
};

class WindowsErrorBox final : public ErrorReporter {
public:
    void ShowError(const std::string& message) override {
        MessageBoxW(nullptr, Wide(message).c_str(), L"ERROR", MB_OK);
    }
};

}  // namespace

std::unique_ptr<BatchLauncher> MakeBatchLauncher() { return std::make_unique<WindowsBatchLauncher>(); }
std::unique_ptr<ErrorReporter> MakeErrorBox() { return std::make_unique<WindowsErrorBox>(); }

}  // namespace tarnwick::win32
