#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick {

// How a wait for the build's command interpreter ended.
enum class BatchWait {
    Ended,     // the process has ended (WAIT_OBJECT_0)
    TimedOut,  // still running when the time ran out (WAIT_TIMEOUT)
    Failed,    // the wait itself failed (WAIT_FAILED)
};

// One started command interpreter running the batch file. Destroying the object closes
// what the platform holds of it (on Windows the process handle, then the thread
// handle); the process itself goes on running.
class BatchProcess {
public:
    virtual ~BatchProcess() = default;
    // Waits for the process to end, at most `milliseconds`.
    virtual BatchWait WaitForExit(std::uint32_t milliseconds) = 0;
    // The process id, by which the stale-ELF guard finds the programs the script starts.
    virtual std::uint32_t ProcessId() const = 0;
};

// What the build runner needs of the platform. Windows: GetEnvironmentStringsW,
// CreateProcessW (no application name, a writable copy of the command line, no
// inherited handles, CREATE_UNICODE_ENVIRONMENT only, a zeroed STARTUPINFOW with only
// its size set, so the interpreter gets a console window of its own), GetLastError,
// and FormatMessageW (0x1300, language 0x400).
class BatchLauncher {
public:
    virtual ~BatchLauncher() = default;
    // The tool's own environment, "NAME=value" strings in their order; empty when the
    // platform cannot give it.
    virtual std::vector<std::string> EnvironmentStrings() = 0;
    // Starts `commandLine` with `workFolder` as current folder and `environmentBlock` as
    // environment ("NAME=value" strings each ended by NUL, one more NUL at the end; UTF-8,
    // to be widened with its NULs). Null when the process cannot be started; the reason
    // stays in the last-error code.
    virtual std::unique_ptr<BatchProcess> Start(const std::string& commandLine, const std::string& workFolder,
                                                const std::string& environmentBlock) = 0;
    // The calling thread's last-error code and the system's text for a code (UTF-8).
    virtual std::int32_t LastErrorCode() = 0;
    virtual std::string SystemErrorText(std::int32_t code) = 0;
};

}  // namespace tarnwick
