/*
 * Writes a debug log in an 8-bit code page, with a header at the start and a footer at the end.
 * Begin names the file after the local time, has the host create it and then thins out older logs
 * in the folder; End writes the footer and closes the file, and the destructor calls End too. The
 * methods share m_File: null means that no log is open, and WriteLine needs it set.
 */
#include "serial/debug_dump.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "common/paths.h"

namespace tarnwick {

namespace {

const std::string kHyphens(102, '-');

std::string FirstChars(const std::string& utf8, std::size_t maxChars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character, so a cut falls only where a new one
        // starts: "aéb" with maxChars 2 stops at byte 3 and gives "aé".
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
            if (chars == maxChars) return utf8.substr(0, i);
            ++chars;
        }
    }
    return utf8;
}

}  // namespace

CDebugDump::CDebugDump(std::unique_ptr<DebugDumpHost> host, std::unique_ptr<Clock> clock,
                       const AnsiCodePage* codePage)
    : m_Host(std::move(host)), m_Clock(std::move(clock)), m_CodePage(codePage) {}

CDebugDump::~CDebugDump() { End(); }

std::string CDebugDump::TimeText(const std::tm& t) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d/%d/%d  %d::%d::%d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900, t.tm_hour,
                  t.tm_min, t.tm_sec);
    return buf;
}

std::string CDebugDump::Stamp(const std::tm& t) {
    char buf[96];
    // Nothing is padded: 5 March 2024, 14:07:09 gives "352024_14_7_9". Such names do not sort by
    // date, so RemoveOldLogs goes by write time.
    std::snprintf(buf, sizeof buf, "%d%d%d_%d_%d_%d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900, t.tm_hour, t.tm_min,
                  t.tm_sec);
    return buf;
}

void CDebugDump::WriteLine(const std::string& utf8) {
    const AnsiCodePage& cp = m_CodePage ? *m_CodePage : PlatformCodePage();
    const std::string line = cp.ToAnsi(utf8) + "\r\n";
    std::fwrite(line.data(), 1, line.size(), m_File);
}

void CDebugDump::Begin(std::string folder, std::string prefix, std::string tag) {
    (void)tag;
    m_Folder = std::move(folder);
    m_Prefix = std::move(prefix);
    m_ComputerName = FirstChars(m_Host->ComputerName(), 15);
    if (m_File != nullptr) return;
    const std::string timeText = TimeText(m_Clock->LocalNow());
    const std::string stamp = Stamp(m_Clock->LocalNow());
    const AnsiCodePage& cp = m_CodePage ? *m_CodePage : PlatformCodePage();
    // The path goes to the platform as UTF-8, after the 8-bit round trip the tool makes.
    m_FileName = cp.FromAnsi(cp.ToAnsi(m_Folder + m_Prefix + stamp + ".dmp"));
    m_File = m_Host->CreateLogFile(m_FileName);
    if (m_File == nullptr) return;
    // Runs once the new file exists, because fs::equivalent has to find it on disk to leave it out
    // of the list.
    RemoveOldLogs();
    WriteLine("Starting log on computer: " + m_ComputerName + " at " + timeText);
    WriteLine(kHyphens);
    WriteLine("");
    std::fflush(m_File);
}

void CDebugDump::RemoveOldLogs() {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<std::pair<fs::file_time_type, fs::path>> logs;
    for (fs::directory_iterator it(PathFromUtf8(m_Folder), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        const std::string name = Utf8FromPath(path.filename());
        if (!name.starts_with(m_Prefix) || !name.ends_with(".dmp")) continue;
        const std::string utf8 = Utf8FromPath(path);
        if (fs::equivalent(path, PathFromUtf8(m_FileName), ec) || !m_Host->IsOwnPlainFile(utf8)) continue;
        const fs::file_time_type time = fs::last_write_time(path, ec);
        if (!ec) logs.emplace_back(time, path);
    }
    // The newest first; this run's log is one of those kept.
    std::sort(logs.begin(), logs.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // The list lacks this run's log, hence the minus 1: with a limit of 5, the 4 newest old logs
    // stay and the rest go.
    for (std::size_t i = kSerialLogsKept - 1; i < logs.size(); ++i) fs::remove(logs[i].second, ec);
}

void CDebugDump::End() {
    if (m_File == nullptr) return;
    const std::string timeText = TimeText(m_Clock->LocalNow());
    WriteLine("");
    WriteLine("Logging Ended :  at " + timeText);
    WriteLine(kHyphens);
    std::fclose(m_File);
    // Makes a second End, such as the destructor's, do nothing.
    m_File = nullptr;
}

}  // namespace tarnwick
