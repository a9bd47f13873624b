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

// Whether the text before a function's name in its declaration gives a return value:
// "void " alone does not, "void *" and any other type does.
bool ReturnsValue(std::string_view before) {
    while (!before.empty() && (before.back() == ' ' || before.back() == '\t')) before.remove_suffix(1);
    if (before.empty()) return false;
    if (before.back() == '*') return true;
    std::size_t start = before.size();
    while (start > 0 && IsIdentifierChar(before[start - 1])) --start;
    return before.substr(start) != "void";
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

// Contains(text, " main"), searched by its rare letter rather than by the space that
// a line holds many of.
bool MentionsMain(std::string_view text) {
    for (std::size_t at = text.find("main", 1); at != kNone; at = text.find("main", at + 1))
        if (text[at - 1] == ' ') return true;
    return false;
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
        if (m_Layout == Layout::Merge && !MentionsMain(text.substr(0, cut))) return;
        stripped = cut == kNone ? std::string(text) + std::string(end) : std::string(text.substr(0, cut));
    } else {
        m_Scratch.assign(text);
        m_Scratch.append(end);
        StripCommentsInPlace(m_Scratch);
        if (m_Layout == Layout::Merge && !MentionsMain(m_Scratch)) return;
        stripped = m_Scratch;
    }
    m_Lines.push_back(std::move(stripped));
}

CallFormats FindCallFormats(const WrittenCsub& written, std::string_view csubName, const DeclarationLines& lines) {
    const std::vector<std::string>& declarations = lines.Lines();
    CallFormats formats;
    std::vector<DeclaredFunction>& declared = formats.declared;
    auto declare = [&](const std::string& line, const std::string& name) {
        const ParameterList p = FindParameters(line, name);
        if (!p.afterParenthesis || !StandsAlone(line, p.nameAt, name.size())) return;
        DeclaredFunction f{name, {}, ReturnsValue(std::string_view(line).substr(0, p.nameAt))};
        for (std::string_view token : SplitParameters(p.text)) f.parameters.emplace_back(token);
        // A prototype and then the definition: the last declaration counts, as for the comment.
        if (!declared.empty() && declared.back().name == name)
            declared.back() = std::move(f);
        else
            declared.push_back(std::move(f));
    };

    if (written.layout == Layout::Merge) {
        const std::string* mainLine = nullptr;  // the last matching line wins
        for (const std::string& line : declarations) {
            if (!MentionsMain(line)) continue;
            const std::string r = CallFormatOf(line, "main", csubName);
            formats.mergeComment = r.empty() ? std::string() : r + " \"";
            mainLine = r.empty() ? nullptr : &line;
        }
        if (mainLine) declare(*mainLine, "main");
        return formats;
    }
    // For each block, every declaration line that mentions its name, in file order.
    std::vector<std::string> names;
    for (const WrittenBlock& b : written.blocks) names.emplace_back(b.name);
    NameMatcher matcher(names);
    std::vector<std::vector<std::uint32_t>> linesOfBlock(names.size());
    for (std::uint32_t l = 0; l < declarations.size(); ++l)
        for (std::uint32_t f : matcher.NamesIn(declarations[l])) linesOfBlock[f].push_back(l);
    formats.blockComments.resize(names.size());
    for (std::size_t f = 0; f < names.size(); ++f) {
        for (std::uint32_t l : linesOfBlock[f]) {
            const std::string r = CallFormatOf(declarations[l], names[f], names[f]);
            if (r.empty()) continue;
            formats.blockComments[f] += r + " \"";
            declare(declarations[l], names[f]);
        }
    }
    return formats;
}

}  // namespace tarnwick
