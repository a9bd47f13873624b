#include "csub/call_format.h"

#include <algorithm>
#include <cstring>

#include "csub/name_matcher.h"

namespace tarnwick {
namespace {

constexpr std::string_view kCommentStart = "' Call Format for SUB is \"  ";
constexpr auto kNone = std::string_view::npos;

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != kNone; }

// Where the declaration of `name` in `line` keeps its parameters.
struct ParameterList {
    std::string_view text;      // between "(" and ")", or the line's rest where one is missing
    bool afterParenthesis = false;  // the list starts just after a "("
    bool takesVoidPointer = false;  // "void " follows the "(": no comment for this line
    std::size_t nameAt = kNone;
};

ParameterList FindParameters(std::string_view line, std::string_view name) {
    ParameterList p;
    p.nameAt = line.find(name);
    const std::size_t c = p.nameAt == kNone ? kNone : line.find('(', p.nameAt);
    const std::size_t d = c == kNone ? kNone : line.find(')', c);
    p.takesVoidPointer = c != kNone && line.find("void ", c) != kNone;
    p.afterParenthesis = c != kNone;
    const std::size_t begin = c == kNone ? 0 : c + 1;
    const std::size_t end = d == kNone ? line.size() : d;
    p.text = line.substr(begin, end > begin ? end - begin : 0);
    return p;
}

// The list split at its commas; empty pieces are dropped.
std::vector<std::string_view> SplitParameters(std::string_view list) {
    std::vector<std::string_view> tokens;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == kNone) comma = list.size();
        if (comma > start) tokens.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return tokens;
}

bool IsIdentifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool StandsAlone(std::string_view line, std::size_t at, std::size_t length) {
    return (at == 0 || !IsIdentifierChar(line[at - 1])) &&
           (at + length >= line.size() || !IsIdentifierChar(line[at + length]));
}

struct Insertion {
    std::uint32_t position;
    std::string text;
};

void Splice(std::string& text, std::vector<Insertion> insertions) {
    // The blocks are in text order, so inserting each comment at its block's position
    // shifted by the comments before it is the same as placing them at the original
    // positions in order. The text grows once, and each piece moves once, from the end
    // backwards, within the text's own buffer.
    std::stable_sort(insertions.begin(), insertions.end(),
                     [](const Insertion& x, const Insertion& y) { return x.position < y.position; });
    std::size_t added = 0;
    for (Insertion& ins : insertions) {
        ins.position = static_cast<std::uint32_t>(std::min<std::size_t>(ins.position, text.size()));
        added += ins.text.size();
    }
    if (added == 0) return;
    std::size_t end = text.size();  // the end of the part of the old text still to move
    text.resize(text.size() + added);
    char* const base = text.data();
    for (auto ins = insertions.rbegin(); ins != insertions.rend(); ++ins) {
        std::memmove(base + ins->position + added, base + ins->position, end - ins->position);
        added -= ins->text.size();
        std::memcpy(base + ins->position + added, ins->text.data(), ins->text.size());
        end = ins->position;
    }
}

}  // namespace

std::string StripComments(const std::string& line) {
    std::string r = line;
    StripCommentsInPlace(r);
    return r;
}

void StripCommentsInPlace(std::string& r) {
    const bool slashes = Contains(r, "//");  // the "//" rule looks at the line as it came
    for (;;) {
        const auto open = r.find("/*");
        const auto close = r.find("*/");
        if (open != std::string::npos && close != std::string::npos) {
            // 32-bit unsigned arithmetic: a "*/" before the "/*" removes everything from the "/*" on.
            const std::uint32_t span = static_cast<std::uint32_t>(close) - static_cast<std::uint32_t>(open) + 2u;
            r.erase(open, std::min<std::size_t>(r.size() - open, span));
            continue;
        }
        if (open != std::string::npos) {
            // The character just before "/*" goes too; a "/*" at the very start keeps the line whole.
            const std::uint32_t keep = static_cast<std::uint32_t>(open) - 1u;
            r.resize(std::min<std::size_t>(keep, r.size()));
            r += ' ';
            break;
        }
        if (close != std::string::npos) {
            r.erase(0, close + 1);
            continue;
        }
        break;
    }
    if (slashes) {
        const auto pos = r.find("//");
        if (pos != std::string::npos) r.resize(pos);
    }
}

std::string CallFormatOf(std::string_view line, std::string_view name, std::string_view shownName) {
    const ParameterList p = FindParameters(line, name);
    if (p.takesVoidPointer) return std::string();

    std::string r(kCommentStart);
    r += shownName;
    r += ' ';
    const std::vector<std::string_view> tokens = SplitParameters(p.text);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i > 0) r += ", ";
        // The type tests look for a space before "long", "int" and "char"; the "(" before
        // the first parameter stands where a later parameter has the space after its comma.
        std::string token;
        if (i == 0 && p.afterParenthesis) token = " ";
        token += tokens[i];
        if (Contains(token, " long") || Contains(token, " int")) r += "INTEGER";
        if (Contains(token, " char") || Contains(token, "char*")) r += "STRING";
        if (Contains(token, "float ") || Contains(token, "double ") || Contains(token, "MMFLOAT")) r += "FLOAT";
    }
    return r;
}

// True when `text` holds the characters of `part` in this order, with anything between
// them: what stripping comments (which only takes characters out) needs to leave `part`.
bool HoldsInOrder(std::string_view text, std::string_view part) {
    std::size_t at = 0;
    for (char c : part) {
        at = text.find(c, at);
        if (at == kNone) return false;
        ++at;
    }
    return true;
}

void DeclarationLines::Add(std::string_view line) {
    if (!Contains(line, "void ")) return;
    // MERGE keeps only lines that mention " main" once stripped: no need to strip others.
    if (m_Layout == Layout::Merge && !HoldsInOrder(line, " main")) return;
    // The text-mode reader hands CR LF over as LF.
    const bool crLf = line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n';
    const std::string_view text = crLf ? line.substr(0, line.size() - 2) : line;
    const std::string_view end = crLf ? "\n" : "";
    std::string stripped;
    if (!Contains(text, "/*") && !Contains(text, "*/")) {
        // Without block comments, stripping cuts the line at its "//" (if any); no copy
        // is made of a line that MERGE does not keep.
        const std::size_t cut = text.find("//");
        if (m_Layout == Layout::Merge && !Contains(text.substr(0, cut), " main")) return;
        stripped = cut == kNone ? std::string(text) + std::string(end) : std::string(text.substr(0, cut));
    } else {
        m_Scratch.assign(text);
        m_Scratch.append(end);
        StripCommentsInPlace(m_Scratch);
        if (m_Layout == Layout::Merge && !Contains(m_Scratch, " main")) return;
        stripped = m_Scratch;
    }
    m_Lines.push_back(std::move(stripped));
}

std::vector<DeclaredFunction> InsertCallFormatComments(CsubTextWriter& writer, const DeclarationLines& lines) {
    const std::vector<std::string>& declarations = lines.Lines();
    std::vector<Insertion> insertions;
    std::vector<DeclaredFunction> declared;
    auto declare = [&](const std::string& line, const std::string& name) {
        const ParameterList p = FindParameters(line, name);
        if (!p.afterParenthesis || !StandsAlone(line, p.nameAt, name.size())) return;
        DeclaredFunction f{name, {}};
        for (std::string_view token : SplitParameters(p.text)) f.parameters.emplace_back(token);
        // A prototype and then the definition: the last declaration counts, as for the comment.
        if (!declared.empty() && declared.back().name == name)
            declared.back() = std::move(f);
        else
            declared.push_back(std::move(f));
    };

    if (writer.GetLayout() == Layout::Merge) {
        std::string comment;  // the last matching line wins
        const std::string* mainLine = nullptr;
        for (const std::string& line : declarations) {
            if (!Contains(line, " main")) continue;
            const std::string r = CallFormatOf(line, "main", writer.CsubName());
            comment = r.empty() ? std::string() : r + " \"";
            mainLine = r.empty() ? nullptr : &line;
        }
        if (mainLine) declare(*mainLine, "main");
        insertions.push_back({writer.CommentPos(), comment});
    } else {
        // For each block, every declaration line that mentions its name, in file order.
        const std::vector<FuncData>& blocks = writer.Blocks();
        std::vector<std::string> names;
        for (const FuncData& f : blocks) names.push_back(f.name);
        NameMatcher matcher(names);
        std::vector<std::vector<std::uint32_t>> linesOfBlock(blocks.size());
        for (std::uint32_t l = 0; l < declarations.size(); ++l)
            for (std::uint32_t f : matcher.NamesIn(declarations[l])) linesOfBlock[f].push_back(l);
        for (std::size_t f = 0; f < blocks.size(); ++f) {
            for (std::uint32_t l : linesOfBlock[f]) {
                const std::string r = CallFormatOf(declarations[l], blocks[f].name, blocks[f].name);
                if (r.empty()) continue;
                insertions.push_back({static_cast<std::uint32_t>(blocks[f].insertPos), r + " \""});
                declare(declarations[l], blocks[f].name);
            }
        }
    }
    Splice(writer.Text(), std::move(insertions));
    return declared;
}

}  // namespace tarnwick
