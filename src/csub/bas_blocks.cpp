/*
 * Reads the CSUB blocks out of the text of a BASIC program. ParseCsubBlocks first gathers the
 * call-format comments of the whole text, then walks the lines again: a CSUB line opens a block,
 * the lines up to END CSUB supply its hexadecimal words and function marks, and a call format is
 * matched to it by name. SelectBlock then picks one of the finished blocks. The helpers pass views
 * into the caller's text around, while the blocks own copies of their strings and can outlive it.
 */
#include "csub/bas_blocks.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "common/text.h"

namespace tarnwick {
namespace {

constexpr std::string_view kCallFormatStart = "Call Format for SUB is \"";

std::string Upper(std::string_view s) {
    std::string r(s);
    // The cast to unsigned char is needed: toupper is undefined for a negative char, which a byte
    // of 0x80 or above can be.
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Gives views into text without their line ends: "a\r\nb" becomes "a" and "b". Empty lines are
// kept, so that index i is line i + 1 in the messages; a line feed at the very end adds no further
// line.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

// The comment part of a line: what follows the first apostrophe.
std::optional<std::string_view> CommentOf(std::string_view line) {
    const std::size_t q = line.find('\'');
    if (q == std::string_view::npos) return std::nullopt;
    return line.substr(q + 1);
}

struct CallFormat {
    int line;
    std::string name;
    std::string types;
};

// All call-format comments of one line: ' Call Format for SUB is "  NAME TYPES "
void CollectCallFormats(std::string_view line, int lineNo, std::vector<CallFormat>& out) {
    std::size_t pos = 0;
    while ((pos = line.find(kCallFormatStart, pos)) != std::string_view::npos) {
        pos += kCallFormatStart.size();
        const std::size_t close = line.find('"', pos);
        // Without a closing quote the body is the rest of the line. A body of "ADD INTEGER, FLOAT"
        // is split at its first space into the name ADD and the types "INTEGER, FLOAT"; one
        // without a space leaves the types empty.
        const std::string_view body = Trim(line.substr(pos, close == std::string_view::npos ? close : close - pos));
        const std::size_t space = body.find(' ');
        CallFormat f{lineNo, std::string(body.substr(0, space)), ""};
        if (space != std::string_view::npos) f.types = std::string(Trim(body.substr(space + 1)));
        out.push_back(std::move(f));
        if (close == std::string_view::npos) break;
        pos = close + 1;
    }
}

// At most eight digits keep the value within 32 bits, so the conversion in ParseCsubBlocks loses
// nothing. A word written with 0x fails, as x is no hexadecimal digit.
bool IsHexWord(std::string_view token) {
    return !token.empty() && token.size() <= 8 &&
           std::all_of(token.begin(), token.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// "CSUB name ..." (keyword in any case); the rest of the line after the name in rest.
std::optional<std::string> CsubHead(std::string_view line, std::string_view& rest) {
    std::string_view t = Trim(line);
    // White space must follow the keyword, so "CSUBX" opens no block; a bare "CSUB" is four
    // characters after trimming and fails the length test.
    if (t.size() < 5 || Upper(t.substr(0, 4)) != "CSUB" || !std::isspace(static_cast<unsigned char>(t[4])))
        return std::nullopt;
    t = Trim(t.substr(5));
    std::size_t end = 0;
    while (end < t.size() && !std::isspace(static_cast<unsigned char>(t[end])) && t[end] != '\'') ++end;
    // Happens when a comment stands where the name should be, as in "CSUB 'note"; rest is left as
    // it was then.
    if (end == 0) return std::nullopt;
    rest = t.substr(end);
    return std::string(t.substr(0, end));
}

// The comment is cut off first, and trimming what follows END allows any white space or none
// between the words: "end  csub 'x" and "ENDCSUB" both match.
bool IsEndCsub(std::string_view line) {
    const std::string t = Upper(Trim(line.substr(0, line.find('\''))));
    if (t.rfind("END", 0) != 0) return false;
    return Trim(std::string_view(t).substr(3)) == "CSUB";
}

}  // namespace

std::optional<std::string> CsubLineName(std::string_view line) {
    std::string_view rest;
    return CsubHead(line, rest);
}

bool IsEndCsubLine(std::string_view line) { return IsEndCsub(line); }

std::string CsubBlock::FunctionAt(std::uint32_t wordIndex) const {
    std::string name;
    // The parser appends marks while the words grow, so they stand in order of wordIndex and the
    // last one that passes is the nearest. With marks at 1 and 40, index 39 gives the first and 40
    // the second; of two marks at one index the later wins.
    for (const CsubFunctionMark& m : functions)
        if (m.wordIndex <= wordIndex) name = m.name;
    return name;
}

std::vector<CsubBlock> ParseCsubBlocks(std::string_view basText) {
    const std::vector<std::string_view> lines = SplitLines(basText);
    std::vector<CallFormat> formats;
    // Done before any block is read, because a block may take its format from a comment further
    // down.
    for (std::size_t i = 0; i < lines.size(); ++i) CollectCallFormats(lines[i], static_cast<int>(i + 1), formats);

    std::vector<CsubBlock> blocks;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view rest;
        const std::optional<std::string> name = CsubHead(lines[i], rest);
        if (!name) continue;
        CsubBlock block;
        block.name = *name;
        block.line = static_cast<int>(i + 1);

        // Types written on the CSUB line itself, before any comment.
        const std::string_view declared = Trim(rest.substr(0, rest.find('\'')));
        if (!declared.empty()) {
            block.hasCallFormat = true;
            block.callFormatTypes = std::string(declared);
        }

        std::size_t j = i + 1;
        for (;; ++j) {
            if (j >= lines.size())
                throw CsubSourceError("line " + std::to_string(block.line) + ": CSUB " + block.name +
                                      " has no END CSUB");
            if (IsEndCsub(lines[j])) break;
            const std::string_view line = lines[j];
            const std::string_view code = Trim(line.substr(0, line.find('\'')));
            const std::optional<std::string_view> comment = CommentOf(line);
            // A comment line of a single word marks the next word to be read, hence words.size()
            // as its index. A comment with a space in it is passed over, and one behind
            // hexadecimal words marks nothing.
            if (code.empty() && comment) {
                const std::string_view mark = Trim(*comment);
                if (!mark.empty() && mark.find(' ') == std::string_view::npos)
                    block.functions.push_back({std::string(mark), static_cast<std::uint32_t>(block.words.size())});
                continue;
            }
            std::size_t p = 0;
            while (p < code.size()) {
                while (p < code.size() && std::isspace(static_cast<unsigned char>(code[p]))) ++p;
                std::size_t e = p;
                while (e < code.size() && !std::isspace(static_cast<unsigned char>(code[e]))) ++e;
                if (e == p) break;
                const std::string_view token = code.substr(p, e - p);
                if (!IsHexWord(token))
                    throw CsubSourceError("line " + std::to_string(j + 1) + ": \"" + std::string(token) +
                                          "\" in CSUB " + block.name + " is not a hexadecimal word");
                block.words.push_back(static_cast<std::uint32_t>(std::stoul(std::string(token), nullptr, 16)));
                p = e;
            }
        }

        if (!block.hasCallFormat) {
            const CallFormat* onLine = nullptr;
            const CallFormat* before = nullptr;
            const CallFormat* after = nullptr;
            for (const CallFormat& f : formats) {
                if (!EqualsIgnoringAsciiCase(f.name, block.name)) continue;
                if (f.line == block.line && !onLine) onLine = &f;
                if (f.line < block.line) before = &f;
                if (f.line > block.line && !after) after = &f;
            }
            const CallFormat* chosen = onLine ? onLine : before ? before : after;
            if (chosen) {
                block.hasCallFormat = true;
                block.callFormatTypes = chosen->types;
            }
        }
        blocks.push_back(std::move(block));
        // Reading goes on after END CSUB. A CSUB line inside a block therefore opens no other: it
        // is read as words and ends in the error above.
        i = j;
    }
    return blocks;
}

// The result refers into blocks, so the vector must outlive it unchanged. Of several blocks with
// the same name the first is returned.
const CsubBlock& SelectBlock(const std::vector<CsubBlock>& blocks, const std::string& name) {
    if (blocks.empty()) throw CsubSourceError("the file holds no CSUB block");
    if (name.empty()) return blocks.front();
    for (const CsubBlock& b : blocks)
        if (EqualsIgnoringAsciiCase(b.name, name)) return b;
    std::string names;
    for (const CsubBlock& b : blocks) names += (names.empty() ? "" : ", ") + b.name;
    throw CsubSourceError("the file holds no CSUB named " + name + " (it holds " + names + ")");
}

}  // namespace tarnwick
