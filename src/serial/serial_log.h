#pragma once
#include <cstdio>
#include <memory>
#include <string>

#include "common/clock.h"
#include "common/text.h"

namespace tarnwick {

// The platform's part of the diagnostic log.
class SerialLogHost {
public:
    virtual ~SerialLogHost() = default;
    // The computer's name (UTF-8), "" when the platform gives none.
    virtual std::string ComputerName() = 0;
    // Creates the file, or empties it when it is there, for binary writing; nullptr when
    // that fails. POSIX: never through a symbolic link, and only a plain file of ours.
    virtual std::FILE* CreateLogFile(const std::string& utf8Path) = 0;
    // Whether the file is a plain file of this user's (not a link, not another user's), which
    // an old log may be removed as. The shared temporary folder holds others' files too.
    virtual bool IsOwnPlainFile(const std::string& utf8Path) = 0;
};

// The logs kept in the folder: each run writes one, and older ones beyond these go.
inline constexpr std::size_t kSerialLogsKept = 20;
// The name every serial log of the programs starts with: "SerialIO<stamp>.dmp".
inline constexpr const char* kSerialLogPrefix = "SerialIO";

// The diagnostic log of the serial side: a header naming the computer and the time when
// it begins, a footer with the time when the program ends. One per program.
class SerialLog {
public:
    SerialLog(std::unique_ptr<SerialLogHost> host, std::unique_ptr<Clock> clock,
              const AnsiCodePage* codePage = nullptr);
    SerialLog(const SerialLog&) = delete;
    SerialLog& operator=(const SerialLog&) = delete;
    // Writes the footer and closes the file.
    virtual ~SerialLog();

    // Starts "<folder><prefix><stamp>.dmp"; folder ends with its separator. Removes the logs
    // of this prefix beyond the newest kSerialLogsKept (this one counted) that are plain
    // files of ours.
    void Begin(std::string folder, std::string prefix);
    // Footer and close now (the destructor does it when this was not called).
    void End();

    bool IsOpen() const { return file_ != nullptr; }
    const std::string& FileName() const { return fileName_; }
    const std::string& ComputerName() const { return computerName_; }

    // "12/14/2024  9::5::7" and "12142024_9_5_7".
    static std::string TimeText(const std::tm& t);
    static std::string Stamp(const std::tm& t);

private:
    void WriteLine(const std::string& utf8);
    void RemoveOldLogs();

    std::unique_ptr<SerialLogHost> host_;
    std::unique_ptr<Clock> clock_;
    const AnsiCodePage* codePage_;
    std::string computerName_;  // at most 15 characters
    std::FILE* file_ = nullptr;
    std::string prefix_;
    std::string folder_;
    std::string fileName_;
};

namespace platform {
std::unique_ptr<SerialLogHost> MakeSerialLogHost();
// Where the log goes: the system's temporary folder on POSIX, "C:\Temp\" on Windows;
// ends with the separator.
std::string SerialLogFolder();
}  // namespace platform

}  // namespace tarnwick
