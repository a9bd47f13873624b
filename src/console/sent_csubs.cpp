/*
 * Keeps a text memory of sent files, one line of tab-separated fields each. SaveSentCsub reads the
 * old text, has RememberSentCsub put the new entry in front, and replaces the file. LoadSentCsubs
 * parses that text into entries, which LastSentTo and LastPlaced search from the front, so the
 * first hit is the newest. The order of the lines is the only record of age, and rewriting must
 * keep it.
 */
#include "console/sent_csubs.h"

#include <cstdio>
#include <filesystem>

#include "common/paths.h"
#include "common/read_file.h"
#include "common/replace_file.h"

namespace tarnwick {
namespace {

// A memory file is a few kilobytes; more is no memory of ours.
constexpr std::uint64_t kLargestMemory = 1u << 20;

// A tab or newline inside a field would shift the fields after it or cut the line in two when it
// is read back. Bytes from 0x80 up, as in UTF-8 names, pass.
bool Writable(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

std::string Line(const SentCsub& s) {
    // Eight digits and the terminator fit. Without a base the field stays empty but its tab is
    // still written, so the line keeps the four fields ReadSentCsubs asks for.
    char base[16] = "";
    if (s.base) std::snprintf(base, sizeof base, "%08X", static_cast<unsigned>(*s.base));
    return s.board + "\t" + s.csubPath + "\t" + s.csubName + "\t" + base + "\n";
}

// Empty fields count, so three tabs give four fields even when nothing follows the last one. The
// views point into the caller's text.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t begin = 0;
    for (std::size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t', begin)) {
        fields.push_back(line.substr(begin, tab - begin));
        begin = tab + 1;
    }
    fields.push_back(line.substr(begin));
    return fields;
}

}  // namespace

std::string StateFolder(const std::function<std::string(const char*)>& env) {
    std::string folder;
#ifdef _WIN32
    folder = env("LOCALAPPDATA");
    if (folder.empty()) return "";
#else
    folder = env("XDG_STATE_HOME");
    // The XDG base directory rules take only an absolute path.
    if (folder.empty() || folder[0] != '/') {
        folder = env("HOME");
        if (folder.empty()) return "";
        if (folder.back() != '/') folder += '/';
        folder += ".local/state";
    }
#endif
    if (folder.back() != kPathSep) folder += kPathSep;
    return folder + "tarnwick" + kPathSep;
}

// The prefixes keep a serial number and a port name of the same spelling apart.
std::string BoardKey(const BoardSeen& board) {
    if (board.device && !board.device->serialNumber.empty()) return "usb:" + board.device->serialNumber;
    return "port:" + board.port;
}

std::vector<SentCsub> ReadSentCsubs(std::string_view memory) {
    std::vector<SentCsub> sent;
    std::size_t begin = 0;
    while (begin < memory.size()) {
        const std::size_t end = memory.find('\n', begin);
        const std::string_view line = memory.substr(begin, end == std::string_view::npos ? end : end - begin);
        begin = end == std::string_view::npos ? memory.size() : end + 1;
        const std::vector<std::string_view> f = Fields(line);
        if (f.size() != 4 || f[0].empty() || f[1].empty()) continue;
        SentCsub s{std::string(f[0]), std::string(f[1]), std::string(f[2]), std::nullopt};
        if (!f[3].empty()) {
            // Checked before the conversion because std::stoul throws on text that is no number;
            // at most eight hexadecimal digits fit the 32 bits of the base.
            if (f[3].size() > 8 || f[3].find_first_not_of("0123456789ABCDEFabcdef") != std::string_view::npos) continue;
            s.base = static_cast<std::uint32_t>(std::stoul(std::string(f[3]), nullptr, 16));
        }
        sent.push_back(std::move(s));
    }
    return sent;
}

std::string RememberSentCsub(std::string_view memory, const SentCsub& sent) {
    std::string text;
    std::size_t lines = 0;
    // When the new entry cannot be written nothing is put in front, but the loop below still drops
    // an older line of the same board and file.
    if (Writable(sent.board) && Writable(sent.csubPath) && Writable(sent.csubName)) {
        text = Line(sent);
        ++lines;
    }
    for (const SentCsub& s : ReadSentCsubs(memory)) {
        // The new entry counts towards the limit: with 200 others remembered, 199 of them are kept
        // and the last, the oldest, goes.
        if (lines == kMostSentCsubs) break;
        if (s.board == sent.board && s.csubPath == sent.csubPath) continue;
        text += Line(s);
        ++lines;
    }
    return text;
}

std::optional<SentCsub> LastSentTo(const std::vector<SentCsub>& sent, const std::string& board) {
    for (const SentCsub& s : sent)
        if (s.board == board) return s;
    return std::nullopt;
}

std::optional<SentCsub> LastPlaced(const std::vector<SentCsub>& sent, const std::string& csubPath) {
    // Entries without a base are passed over, so an older send with a known place is found behind
    // a newer one without.
    for (const SentCsub& s : sent)
        if (s.base && SamePath(PathFromUtf8(s.csubPath), PathFromUtf8(csubPath))) return s;
    return std::nullopt;
}

std::vector<SentCsub> LoadSentCsubs(const std::string& folder) {
    if (folder.empty()) return {};
    FileBytes bytes;
    if (ReadWholeFile(folder + kSentCsubsFileName, bytes, kLargestMemory) != ReadStatus::Ok) return {};
    return ReadSentCsubs(bytes.View());
}

Status SaveSentCsub(const std::string& folder, const SentCsub& sent) {
    if (folder.empty()) return Error{"no state folder (neither XDG_STATE_HOME nor HOME is set)"};
    std::error_code ec;
    std::filesystem::create_directories(PathFromUtf8(folder), ec);
    if (ec) return Error{folder + " cannot be made: " + ec.message()};
    const std::string path = folder + kSentCsubsFileName;
    FileBytes bytes;
    const std::string old =
        ReadWholeFile(path, bytes, kLargestMemory) == ReadStatus::Ok ? std::string(bytes.View()) : "";
    const ReplaceResult result = ReplaceFileContents(path, RememberSentCsub(old, sent));
    if (result.status != ReplaceResult::Status::Replaced) return Error{path + ": " + result.reason};
    return {};
}

}  // namespace tarnwick
