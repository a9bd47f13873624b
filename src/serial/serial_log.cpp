/*
 * Writes a small text file, with a header at Begin and a footer at End, and prunes older files of
 * the same prefix. Begin builds the name from folder, prefix and local time, and only a successful
 * creation leads to pruning and the header. The open file handle is the state the rest hangs on:
 * while it is null, End does nothing.
 */
#include "serial/serial_log.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "common/paths.h"

namespace tarnwick {

namespace {

const std::string kHyphens(102, '-');

// Counts the bytes that start a UTF-8 character and cuts before the first one too many, so no
// character is split: the first two characters of "éab" are the three bytes of "éa".
std::string FirstChars(const std::string& utf8, std::size_t maxChars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
            if (chars == maxChars) return utf8.substr(0, i);
            ++chars;
        }
    }
    return utf8;
}

}  // namespace

SerialLog::SerialLog(std::unique_ptr<SerialLogHost> host, std::unique_ptr<Clock> clock, const AnsiCodePage* codePage)
    : host_(std::move(host)), clock_(std::move(clock)), codePage_(codePage) {}

SerialLog::~SerialLog() { End(); }

std::string SerialLog::TimeText(const std::tm& t) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d/%d/%d  %d::%d::%d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900, t.tm_hour,
                  t.tm_min, t.tm_sec);
    return buf;
}

// The numbers are not padded, so names do not sort by date; RemoveOldLogs orders by write time
// instead.
std::string SerialLog::Stamp(const std::tm& t) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d%d%d_%d_%d_%d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900, t.tm_hour, t.tm_min,
                  t.tm_sec);
    return buf;
}

void SerialLog::WriteLine(const std::string& utf8) {
    const AnsiCodePage& cp = codePage_ ? *codePage_ : PlatformCodePage();
    const std::string line = cp.ToAnsi(utf8) + "\r\n";
    std::fwrite(line.data(), 1, line.size(), file_);
}

void SerialLog::Begin(std::string folder, std::string prefix) {
    folder_ = std::move(folder);
    prefix_ = std::move(prefix);
    computerName_ = FirstChars(host_->ComputerName(), 15);
    if (file_ != nullptr) return;
    const std::string timeText = TimeText(clock_->LocalNow());
    const std::string stamp = Stamp(clock_->LocalNow());
    const AnsiCodePage& cp = codePage_ ? *codePage_ : PlatformCodePage();
    // The path goes to the platform as UTF-8, after the 8-bit round trip the tool makes.
    fileName_ = cp.FromAnsi(cp.ToAnsi(folder_ + prefix_ + stamp + ".dmp"));
    file_ = host_->CreateLogFile(fileName_);
    if (file_ == nullptr) return;
    RemoveOldLogs();
    WriteLine("Starting log on computer: " + computerName_ + " at " + timeText);
    WriteLine(kHyphens);
    WriteLine("");
    // Hands the header to the system now, so it is there even if the program dies before End.
    std::fflush(file_);
}

void SerialLog::RemoveOldLogs() {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<std::pair<fs::file_time_type, fs::path>> logs;
    // An error on one entry skips only that entry, since increment sets ec anew before the loop
    // tests it.
    for (fs::directory_iterator it(PathFromUtf8(folder_), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        const std::string name = Utf8FromPath(path.filename());
        if (!name.starts_with(prefix_) || !name.ends_with(".dmp")) continue;
        const std::string utf8 = Utf8FromPath(path);
        // This run's log stays out of the list, which the count at the end allows for.
        if (fs::equivalent(path, PathFromUtf8(fileName_), ec) || !host_->IsOwnPlainFile(utf8)) continue;
        const fs::file_time_type time = fs::last_write_time(path, ec);
        if (!ec) logs.emplace_back(time, path);
    }
    // The newest first; this run's log is one of those kept.
    std::sort(logs.begin(), logs.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Starting at index 19 keeps 19 older logs plus the current one, 20 in all; with 25 older ones
    // the last 6 go. A failed removal is ignored.
    for (std::size_t i = kSerialLogsKept - 1; i < logs.size(); ++i) fs::remove(logs[i].second, ec);
}

void SerialLog::End() {
    if (file_ == nullptr) return;
    const std::string timeText = TimeText(clock_->LocalNow());
    WriteLine("");
    WriteLine("Logging Ended :  at " + timeText);
    WriteLine(kHyphens);
    std::fclose(file_);
    file_ = nullptr;
}

}  // namespace tarnwick
