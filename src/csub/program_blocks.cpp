#include "csub/program_blocks.h"

#include <algorithm>
#include <optional>

#include "common/text.h"
#include "csub/bas_blocks.h"

namespace tarnwick {
namespace {

// One line of a text: its bytes without the line end, and where the next line starts.
struct TextLine {
    std::size_t begin = 0;
    std::size_t end = 0;   // before "\r\n" or "\n"
    std::size_t next = 0;  // after them; the text's size for a last line without one
    std::string_view EndOfLine(std::string_view text) const { return text.substr(end, next - end); }
};

std::vector<TextLine> LinesOf(std::string_view text) {
    std::vector<TextLine> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t nl = text.find('\n', at);
        TextLine line{at, nl == std::string_view::npos ? text.size() : nl, 0};
        line.next = nl == std::string_view::npos ? text.size() : nl + 1;
        if (line.end > line.begin && line.end < text.size() && text[line.end - 1] == '\r' && text[line.end] == '\n')
            --line.end;
        lines.push_back(line);
        at = line.next;
    }
    return lines;
}

std::string_view Bytes(std::string_view text, const TextLine& line) {
    return text.substr(line.begin, line.end - line.begin);
}

bool IsCommentLine(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line[first] == '\'';
}

std::string Located(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

// The line end a new text takes to match `program`: that of its first line, CR LF (as
// the board writes files) when it has only one line.
std::string_view LineEndOf(std::string_view program) {
    const std::size_t nl = program.find('\n');
    if (nl == std::string_view::npos) return "\r\n";
    return nl > 0 && program[nl - 1] == '\r' ? "\r\n" : "\n";
}

// Whether `text`, which ends with a line end, ends with an empty line.
bool EndsWithEmptyLine(std::string_view text) {
    text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return text.empty() || text.back() == '\n';
}

// The lines of text[begin, end) with `lineEnd` after each; the last one gets it only
// when `endLast`.
std::string WithLineEnds(std::string_view text, std::size_t begin, std::size_t end, std::string_view lineEnd,
                         bool endLast) {
    const std::vector<TextLine> lines = LinesOf(text.substr(begin, end - begin));
    const std::string_view part = text.substr(begin, end - begin);
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += Bytes(part, lines[i]);
        if (i + 1 < lines.size() || endLast) out += lineEnd;
    }
    return out;
}

}  // namespace

std::vector<CsubBlockSpan> LocateCsubBlocks(std::string_view text) {
    const std::vector<TextLine> lines = LinesOf(text);
    std::vector<CsubBlockSpan> blocks;
    std::optional<CsubBlockSpan> open;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int lineNo = static_cast<int>(i + 1);
        const std::string_view line = Bytes(text, lines[i]);
        if (const std::optional<std::string> name = CsubLineName(line)) {
            if (open)
                throw CsubSourceError(Located(open->line, "CSUB " + open->name + " has no END CSUB before the CSUB " +
                                                              *name + " of line " + std::to_string(lineNo)));
            for (const CsubBlockSpan& earlier : blocks)
                if (EqualsIgnoringAsciiCase(earlier.name, *name))
                    throw CsubSourceError(Located(lineNo, "a second CSUB " + *name + " (CSUB " + earlier.name +
                                                              " is at line " + std::to_string(earlier.line) +
                                                              "): a program holds one block of a name"));
            CsubBlockSpan block{.name = *name, .line = lineNo, .begin = lines[i].begin};
            // The comment lines right above it (its call format, where MERGE writes it).
            std::size_t lead = i;
            while (lead > 0 && IsCommentLine(Bytes(text, lines[lead - 1]))) --lead;
            block.leadBegin = lines[lead].begin;
            open = block;
        } else if (IsEndCsubLine(line)) {
            if (!open) throw CsubSourceError(Located(lineNo, "END CSUB without a CSUB above it"));
            open->lineCount = lineNo - open->line + 1;
            open->end = lines[i].next;
            blocks.push_back(std::move(*open));
            open.reset();
        }
    }
    if (open) throw CsubSourceError(Located(open->line, "CSUB " + open->name + " has no END CSUB"));
    return blocks;
}

ProgramWithBlocks PutCsubBlocksIntoProgram(std::string_view program, std::string_view csubText) {
    const std::vector<CsubBlockSpan> present = LocateCsubBlocks(program);
    std::vector<CsubBlockSpan> fresh;
    try {
        fresh = LocateCsubBlocks(csubText);
    } catch (const CsubSourceError& e) {
        throw CsubSourceError(std::string("the CSUB file: ") + e.what());
    }
    if (fresh.empty()) throw CsubSourceError("the CSUB file holds no CSUB block");

    // Replacements by where they go in the program, so that the program is copied once.
    struct Replacement {
        const CsubBlockSpan* old;
        const CsubBlockSpan* with;
    };
    std::vector<Replacement> replacements;
    std::vector<const CsubBlockSpan*> added;
    ProgramWithBlocks result;
    for (const CsubBlockSpan& block : fresh) {
        const CsubBlockSpan* old = nullptr;
        for (const CsubBlockSpan& p : present)
            if (EqualsIgnoringAsciiCase(p.name, block.name)) old = &p;
        if (old) {
            replacements.push_back({old, &block});
            result.changes.push_back({block.name, old->lineCount, block.lineCount});
        } else {
            added.push_back(&block);
        }
    }
    for (const CsubBlockSpan* block : added) result.changes.push_back({block->name, 0, block->lineCount});
    std::sort(replacements.begin(), replacements.end(),
              [](const Replacement& a, const Replacement& b) { return a.old->begin < b.old->begin; });

    std::string& out = result.text;
    std::size_t copied = 0;
    for (const Replacement& r : replacements) {
        // The program's own CSUB and END CSUB lines stay as they are (the name's case, the
        // parameter types MMBasic takes on the CSUB line, a comment); the words between
        // them are the new block's, with the line end of the program's CSUB line.
        const std::string_view oldPart = program.substr(r.old->begin, r.old->end - r.old->begin);
        const std::vector<TextLine> oldLines = LinesOf(oldPart);
        const std::string_view lineEnd = oldLines.front().EndOfLine(oldPart);
        const std::vector<TextLine> newLines = LinesOf(csubText.substr(r.with->begin, r.with->end - r.with->begin));
        const std::size_t interiorBegin = r.with->begin + newLines.front().next;
        const std::size_t interiorEnd = r.with->begin + newLines.back().begin;
        out += program.substr(copied, r.old->begin + oldLines.front().next - copied);
        if (interiorEnd > interiorBegin) out += WithLineEnds(csubText, interiorBegin, interiorEnd, lineEnd, true);
        copied = r.old->begin + oldLines.back().begin;  // its END CSUB line, as it is
    }
    out += program.substr(copied);

    const std::string_view lineEnd = LineEndOf(program);
    // The first line of a CSUB file names the file and when it was written: it is no
    // comment of a block, and stays out of the program.
    const std::size_t header = LinesOf(csubText).front().next;
    for (const CsubBlockSpan* block : added) {
        if (!out.empty() && out.back() != '\n') out += lineEnd;
        if (!out.empty() && !EndsWithEmptyLine(out)) out += lineEnd;
        const std::size_t from = std::min(std::max(block->leadBegin, header), block->begin);
        out += WithLineEnds(csubText, from, block->end, lineEnd, true);
    }
    return result;
}

std::string DescribeCsubBlockChanges(const std::vector<CsubBlockChange>& changes) {
    std::string text;
    for (const CsubBlockChange& c : changes) {
        if (!text.empty()) text += ", ";
        if (c.oldLines == 0)
            text += "added CSUB " + c.name;
        else
            text += "replaced CSUB " + c.name + " (" + std::to_string(c.oldLines) + " \u2192 " +
                    std::to_string(c.newLines) + " lines)";
    }
    return text;
}

}  // namespace tarnwick
