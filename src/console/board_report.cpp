/*
 * Rebuilds console lines from bytes cut anywhere and picks out those that report a fault or an
 * error. Feed runs each byte through the escape filter, gathers the text in line_ and hands the
 * line to Judge at a CR or LF. line_, tooLong_ and the filter live on between calls, so a line may
 * span several pieces. Finish judges what is left without an end and clears it; its report keeps
 * end at 0.
 */
#include "console/board_report.h"

#include <regex>

namespace tarnwick {

namespace {

// MMBasic's lines are at most 255 characters; a fault line is far shorter.
constexpr std::size_t kLongestLine = 512;

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// "XXXXXXXX" at the front of `text`: eight hexadecimal digits, as the fault handler prints them.
std::optional<std::uint32_t> HexWord(std::string_view text) {
    if (text.size() < 8) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text.substr(0, 8)) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return std::nullopt;
        // Each digit pushes the earlier ones up four bits: after "2" and "0" the value is 0x20.
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
}

// "PC=XXXXXXXX LR=XXXXXXXX" at the front of `text`, and what follows it.
std::optional<BoardReport> Registers(std::string_view text, std::string_view& rest) {
    if (!StartsWith(text, "PC=")) return std::nullopt;
    const auto pc = HexWord(text.substr(3));
    // HexWord succeeded, so at least 3 + 8 = 11 characters exist and substr(11) cannot throw. In
    // the same way the LR digits fill 15 to 22, and the rest starts at 23, possibly empty.
    if (!pc || !StartsWith(text.substr(11), " LR=")) return std::nullopt;
    const auto lr = HexWord(text.substr(15));
    if (!lr) return std::nullopt;
    rest = text.substr(23);
    BoardReport report;
    report.kind = BoardReport::Kind::Fault;
    report.pc = *pc;
    report.lr = *lr;
    return report;
}

}  // namespace

std::optional<BoardReport> BoardReportDetector::Judge(std::string_view line) {
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    std::optional<BoardReport> report;
    std::string_view rest;
    if (StartsWith(line, "*** FAULT ")) {
        report = Registers(line.substr(10), rest);
        if (report && !rest.empty() && rest.front() != ' ') report.reset();  // more digits: not the handler's
    } else if (StartsWith(line, "PC=")) {
        report = Registers(line, rest);
        if (report && !rest.empty()) report.reset();  // the USB console's line holds nothing more
    } else if (StartsWith(line, "Error")) {
        static const std::regex kError(R"(Error : .+|Error in (.+ )?line [0-9]+: .*)");
        // A default BoardReport already has the kind Error, with pc and lr 0.
        if (std::regex_match(line.begin(), line.end(), kError)) report = BoardReport{};
    }
    if (report) report->line = std::string(line);
    return report;
}

std::vector<BoardReport> BoardReportDetector::Feed(std::string_view bytes) {
    std::vector<BoardReport> reports;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (!escapes_.Shows(c)) continue;
        if (c == '\r' || c == '\n') {
            std::optional<BoardReport> report = tooLong_ ? std::nullopt : Judge(line_);
            line_.clear();
            tooLong_ = false;
            if (!report) continue;
            // For "Error : x\r\n" in one piece the CR is at 9 and the LF at 10, so end becomes 11.
            // If the LF comes with the next piece, end is 10 and the LF later ends an empty line,
            // which Judge ignores.
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;  // that LF is this line's
            report->end = i + 1;
            reports.push_back(std::move(*report));
        } else if (c == 0x08) {
            if (!line_.empty()) line_.pop_back();  // a typed character taken back
        } else if (c >= 0x20 && c != 0x7F && !tooLong_) {
            line_.push_back(static_cast<char>(c));
            // At 513 characters the line stops growing and is given up until its end comes, so
            // output without line ends cannot fill the memory.
            tooLong_ = line_.size() > kLongestLine;
        }
    }
    return reports;
}

std::optional<BoardReport> BoardReportDetector::Finish() {
    std::optional<BoardReport> report = tooLong_ ? std::nullopt : Judge(line_);
    line_.clear();
    tooLong_ = false;
    return report;
}

}  // namespace tarnwick
