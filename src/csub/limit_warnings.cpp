/*
 * Turns breaches of MMBasic's limits into warning texts: too many JOIN blocks, lines that are too
 * long, and parameters a CSUB cannot receive as declared. LongLineFinder gets the output text
 * through Scan, in pieces cut anywhere, and Finish closes the last line. CheckBasicLimits comes
 * after that, since it reports what the finder has gathered by then, and adds the findings on
 * blocks and declarations.
 */
#include "csub/limit_warnings.h"

#include "csub/basic_limits.h"

namespace tarnwick {
namespace {

bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The words are views into `text`, which must outlive them. "const long long *p1" gives const,
// long, long, p1.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < text.size();) {
        if (!IsWordChar(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && IsWordChar(text[end])) ++end;
        words.push_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// `text` with the first whole word `from` replaced by `to`.
std::string ReplaceWord(std::string text, std::string_view from, std::string_view to) {
    // A hit inside a longer word is passed over: looking for "int" in "print int", the hit at 2
    // follows an 'r', so the search goes on from 3 and takes the one at 6.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1)) {
        const bool before = at == 0 || !IsWordChar(text[at - 1]);
        const bool after = at + from.size() >= text.size() || !IsWordChar(text[at + from.size()]);
        if (before && after) return text.replace(at, from.size(), to);
    }
    return text;
}

// Looks at the parameter count and at pointers whose target has another size than what MMBasic
// passes. Parameters without a '*' are skipped. The types are judged by whole words alone, so a
// typedef name is not seen through.
void CheckParameters(const DeclaredFunction& f, std::vector<std::string>& warnings) {
    if (f.parameters.size() > kMaxCsubArguments)
        warnings.push_back("warning: " + f.name + " takes " + std::to_string(f.parameters.size()) +
                           " parameters, but MMBasic passes at most " + std::to_string(kMaxCsubArguments) +
                           " arguments to a CSUB: take the values in an array instead (an array argument "
                           "arrives as a pointer to its first element)");
    for (std::size_t i = 0; i < f.parameters.size(); ++i) {
        const std::string written = Trimmed(f.parameters[i]);
        if (written.find('*') == std::string::npos) continue;
        const std::vector<std::string_view> words = Words(written);
        // Counts instead of answering yes or no, because "long" once and "long" twice are
        // different types.
        auto has = [&](std::string_view w) {
            std::size_t n = 0;
            for (std::string_view x : words) n += x == w;
            return n;
        };
        const std::string which = "parameter " + std::to_string(i + 1) + " of " + f.name + " is \"" + written + "\"";
        // At most one branch applies. "unsigned int *n" is advised to become "unsigned long long
        // *n". "long int *n" fails the int test because of its "long" and reaches the last branch,
        // which suggests "long long int *n". "long long *n" counts two and gets no warning; "long
        // double *n" is kept out by its "double".
        if (has("float")) {
            warnings.push_back("warning: " + which +
                               ": MMBasic passes a FLOAT as a 64-bit double, which a float pointer reads "
                               "wrongly; write \"" +
                               ReplaceWord(written, "float", "double") + "\"");
        } else if (has("int") && !has("long") && !has("short") && !has("char")) {
            warnings.push_back("warning: " + which +
                               ": an INTEGER is 64 bits and an int sees only its low half; write \"" +
                               ReplaceWord(written, "int", "long long") + "\"");
        } else if (has("long") == 1 && !has("double")) {
            warnings.push_back("warning: " + which +
                               ": an INTEGER is 64 bits and a long (32 bits on ARM) sees only its low half; "
                               "write \"" +
                               ReplaceWord(written, "long", "long long") + "\"");
        }
    }
}

// What makes a line of the .bas file long, and what to shorten.
std::string LongLineAdvice(std::string_view line, std::size_t lineNumber) {
    // The order matters: the first line is judged by its number, whatever it holds, and a CSUB
    // line with a comment must be caught before the plain CSUB test, which would match it too and
    // blame the name.
    if (lineNumber == 1) return "shorten the file name";
    if (line.starts_with("' Call Format"))
        return "the call-format comment of main makes it long: shorten its parameter list (it is only a comment)";
    if (line.starts_with("CSUB ") && line.find('\'') != std::string_view::npos)
        return "the call-format comment makes it long: shorten the function's parameter list (it is only a comment)";
    if (line.starts_with("CSUB ")) return "shorten the CSUB name";
    return "shorten the function's name";
}

void CheckLines(const LongLineFinder& longLines, std::string_view fileName, std::vector<std::string>& warnings) {
    for (const LongLineFinder::Line& line : longLines.Kept())
        warnings.push_back("warning: line " + std::to_string(line.number) + " of " + std::string(fileName) + " has " +
                           std::to_string(line.text.size()) + " characters, but MMBasic reads at most " +
                           std::to_string(kMaxBasicLineLength) + ": " + LongLineAdvice(line.text, line.number));
    // The finder keeps the text of a limited number of long lines but counts them all, so the rest
    // share one warning: 12 counted and 10 kept give "2 more lines".
    if (longLines.Count() > longLines.Kept().size())
        warnings.push_back("warning: " + std::to_string(longLines.Count() - longLines.Kept().size()) +
                           " more lines of " + std::string(fileName) + " are longer than " +
                           std::to_string(kMaxBasicLineLength) + " characters");
}

}  // namespace

// With "AB\r" and then "\nCD\r\n", the first piece has no LF and goes into line_. The second
// completes it to "AB\r\n", which ends the line "AB", and "CD" is then measured in place.
void LongLineFinder::Scan(std::string_view piece) {
    // Lines end at CR LF only, as MMBasic reads them; the CR may end one piece and the LF
    // start the next. A line that lies whole in the piece is looked at where it is; only
    // one that runs on into the next piece (or holds a lone LF) is gathered in line_.
    while (!piece.empty()) {
        const std::size_t feed = piece.find('\n');
        if (feed == std::string_view::npos) {
            line_.append(piece);
            return;
        }
        const std::string_view upToFeed = piece.substr(0, feed + 1);
        piece.remove_prefix(feed + 1);
        // In place only when nothing is held over, or the start of the line would be lost. The
        // feed >= 1 test keeps the index from going below 0 when the piece begins with LF.
        if (line_.empty() && feed >= 1 && upToFeed[feed - 1] == '\r') {
            EndLine(upToFeed.substr(0, feed - 1));
            continue;
        }
        line_.append(upToFeed);
        // line_ now ends with LF, so the character before it decides. Without a CR there the LF
        // stays in line_ as part of the line, and gathering goes on.
        if (line_.size() >= 2 && line_[line_.size() - 2] == '\r') {
            line_.resize(line_.size() - 2);
            EndLine(line_);
            line_.clear();
        }
    }
}

// Call once after the last Scan: a last line without CR LF is still in line_ and has not been
// measured.
void LongLineFinder::Finish() {
    EndLine(line_);
    line_.clear();
}

void LongLineFinder::EndLine(std::string_view line) {
    // A line of exactly kMaxBasicLineLength passes. count_ rises for each long line, also past
    // kMostKept, while number_ rises for every line so that the reported numbers match the file.
    // The text is copied because `line` views the caller's piece or line_, which is cleared next.
    if (line.size() > kMaxBasicLineLength && ++count_ <= kMostKept) kept_.push_back({number_, std::string(line)});
    ++number_;
}

std::vector<std::string> CheckBasicLimits(const WrittenCsub& written, const LongLineFinder& longLines,
                                          std::string_view fileName, const std::vector<DeclaredFunction>& declared) {
    std::vector<std::string> warnings;
    // Only JOIN is checked for its number of blocks. An empty result means that none of the checks
    // found anything.
    if (written.layout == Layout::Join && written.blocks.size() > kMaxCsubBlocks)
        warnings.push_back("warning: JOIN wrote " + std::to_string(written.blocks.size()) +
                           " CSUB blocks, but one MMBasic program holds at most " + std::to_string(kMaxCsubBlocks) +
                           " (the PicoMite does not check and overwrites memory): use MERGE, which writes one "
                           "block, or spread the functions over several files");
    CheckLines(longLines, fileName, warnings);
    for (const DeclaredFunction& f : declared) CheckParameters(f, warnings);
    return warnings;
}

}  // namespace tarnwick
