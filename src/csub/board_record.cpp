/*
 * Puts a comment line naming the target board into a BASIC text and finds it again.
 * WithBoardRecord inserts or replaces the line that BoardRecordLine makes, and RecordedBoard takes
 * the board's name from it and looks it up. Both walk the text with ForEachLine and stop at the
 * first CSUB line, so a record below that does not count.
 */
#include "csub/board_record.h"

#include "csub/bas_blocks.h"

namespace tarnwick {
namespace {

// Written and searched for alike: with another wording, records in existing files would no longer
// be recognised.
constexpr std::string_view kPrefix = "' Built by tarnwick for board ";

// Each line of `text` with its offset, line end excluded, until `visit` returns false.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The bytes from the end of line up to next are the line end itself, which WithBoardRecord
        // relies on to keep it.
        if (!visit(line, begin, next)) return;
        begin = next;
    }
}

}  // namespace

std::string BoardRecordLine(const Board& board) { return std::string(kPrefix) + board.name + " (" + board.title + ")"; }

std::string WithBoardRecord(std::string_view text, const Board& board) {
    // A record there already is replaced where it stands.
    std::string out;
    bool replaced = false;
    ForEachLine(text, [&](std::string_view line, std::size_t begin, std::size_t next) {
        if (CsubLineName(line)) return false;
        if (!line.starts_with(kPrefix)) return true;
        // Only the characters of the line are exchanged; the middle piece is its own line end, or
        // nothing at the end of the text.
        out = std::string(text.substr(0, begin)) + BoardRecordLine(board) +
              std::string(text.substr(begin + line.size(), next - begin - line.size())) +
              std::string(text.substr(next));
        replaced = true;
        return false;
    });
    if (replaced) return out;
    const std::size_t firstEnd = text.find('\n');
    // A single line without a line feed has no line end to copy, so CR LF is used.
    if (firstEnd == std::string_view::npos) return std::string(text) + "\r\n" + BoardRecordLine(board) + "\r\n";
    const std::string_view lineEnd = firstEnd > 0 && text[firstEnd - 1] == '\r' ? "\r\n" : "\n";
    return std::string(text.substr(0, firstEnd + 1)) + BoardRecordLine(board) + std::string(lineEnd) +
           std::string(text.substr(firstEnd + 1));
}

const Board* RecordedBoard(std::string_view text) {
    const Board* board = nullptr;
    ForEachLine(text, [&](std::string_view line, std::size_t, std::size_t) {
        if (CsubLineName(line)) return false;
        if (!line.starts_with(kPrefix)) return true;
        std::string_view name = line.substr(kPrefix.size());
        // "picomite (the PicoMite)" gives "picomite"; a board name with a space in it would be cut
        // short here.
        name = name.substr(0, name.find(' '));
        board = FindBoard(name);
        return false;
    });
    return board;
}

}  // namespace tarnwick
