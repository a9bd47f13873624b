#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "csub/call_format.h"
#include "csub/written_csub.h"

namespace tarnwick {

// The lines of a .bas text (ended by CR LF) that are longer than MMBasic reads, found as
// the text goes by, piece by piece.
class LongLineFinder {
public:
    struct Line {
        std::size_t number = 0;  // from 1
        std::string text;        // without its CR LF
    };
    static constexpr std::size_t kMostKept = 10;

    void Scan(std::string_view piece);
    // The end of the text: what follows the last CR LF is a line too.
    void Finish();
    // The first kMostKept long lines, and how many there are in all.
    const std::vector<Line>& Kept() const { return kept_; }
    std::size_t Count() const { return count_; }

private:
    void EndLine(std::string_view line);

    std::string line_;  // the line so far, CR LF included once it has come
    std::size_t number_ = 1;
    std::vector<Line> kept_;
    std::size_t count_ = 0;
};

// What MMBasic cannot load or pass, in a CSUB file that is written all the same: more
// CSUB blocks than one program may hold (JOIN), program lines longer than MMBasic reads,
// more parameters than it passes, and parameters that read the wrong bytes of what it
// passes (float, int and long pointers). One "warning: " line each, saying what to write
// instead. `longLines` has seen the file's text, `fileName` is its name for the messages.
std::vector<std::string> CheckBasicLimits(const WrittenCsub& written, const LongLineFinder& longLines,
                                          std::string_view fileName, const std::vector<DeclaredFunction>& declared);

}  // namespace tarnwick
