#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/escape_filter.h"

namespace tarnwick {

// A line of a board's console that says a program stopped on its own: a PicoMite's fault
// (the chip resets after it) or an MMBasic error.
struct BoardReport {
    enum class Kind { Fault, Error };
    Kind kind = Kind::Error;
    std::string line;              // the line as it shows, escape sequences left out
    std::uint32_t pc = 0, lr = 0;  // of a fault
    // In the bytes of the Feed that ended the line: just past its end (a CR LF counts as
    // one end when both came), where a note about it can follow the line.
    std::size_t end = 0;
};

// Finds those lines in a console's output as it comes, in pieces cut anywhere:
//   PicoMite, serial console  "*** FAULT PC=XXXXXXXX LR=XXXXXXXX SP=XXXXXXXX CFSR=... HFSR=..."
//   PicoMite, USB console     "PC=XXXXXXXX LR=XXXXXXXX" (the whole line)
//   PicoMite error            "Error : <message>"
//   CMM2 error                "Error in line N: <message>", "Error in <file> line N: <message>"
// A line is judged when it ends: a program may print anything up to there.
class BoardReportDetector {
public:
    std::vector<BoardReport> Feed(std::string_view bytes);
    // The line left without an end (the board reset, or the port went, right after it).
    std::optional<BoardReport> Finish();
    // What a whole line (escape sequences removed) reports, if anything.
    static std::optional<BoardReport> Judge(std::string_view line);

private:
    EscapeFilter escapes_;
    std::string line_;
    bool tooLong_ = false;  // longer than any report: not one
};

}  // namespace tarnwick
