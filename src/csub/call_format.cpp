// The comment that shows how to call a CSUB from BASIC, taken from the C source.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "common/paths.h"
#include "csub/elf_to_csub.h"
#include "csub/name_matcher.h"

namespace tarnwick {
namespace {

constexpr std::string_view kCommentStart = "' Call Format for SUB is \"  ";
constexpr std::size_t kPieceLength = 99;

// The source as the text-mode reader hands it over: CR LF read as LF, then pieces of at
// most 99 characters, each ending after its line feed or at the 99th character.
std::vector<std::string> ReadPieces(std::ifstream& file) {
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> pieces;
    std::string piece;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        piece.push_back(bytes[i]);
        if (bytes[i] == '\n' || piece.size() == kPieceLength) {
            pieces.push_back(std::move(piece));
            piece.clear();
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

std::string StripComments(const std::string& line) {
    std::string r = line;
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
    if (Contains(line, "//")) {
        const auto pos = r.find("//");
        if (pos != std::string::npos) r.resize(pos);
    }
    return r;
}

std::string CElfToCsub::BuildCallFormat(const std::string& line, const std::string& name) const {
    constexpr auto none = std::string::npos;
    const std::size_t a = line.find(name);
    const std::size_t c = a == none ? none : line.find('(', a);
    const std::size_t d = c == none ? none : line.find(')', c);
    if (c != none && line.find("void ", c) != none) return std::string();

    std::string r(kCommentStart);
    r += m_Mode == kModeMerge ? m_CsubName : name;
    r += ' ';
    const std::size_t begin = c == none ? 0 : c + 1;
    const std::size_t end = d == none ? line.size() : d;
    const std::string_view params = std::string_view(line).substr(begin, end > begin ? end - begin : 0);

    bool first = true;
    std::size_t start = 0;
    while (start <= params.size()) {
        std::size_t comma = params.find(',', start);
        if (comma == none) comma = params.size();
        const std::string_view token = params.substr(start, comma - start);
        start = comma + 1;
        if (token.empty()) continue;
        if (!first) r += ", ";
        first = false;
        if (Contains(token, " long") || Contains(token, " int")) r += "INTEGER";
        if (Contains(token, " char") || Contains(token, "char*")) r += "STRING";
        if (Contains(token, "float ") || Contains(token, "double ") || Contains(token, "MMFLOAT")) r += "FLOAT";
    }
    return r;
}

void CElfToCsub::InsertCallFormats() {
    std::ifstream source(PathFromUtf8(m_SourceFile), std::ios::in | std::ios::binary);
    if (!source.is_open()) {
        m_Services.errors.ShowError("C Program File Open Error, skipping parameter insertin in CSUB");
        return;
    }
    // Only lines holding "void " can declare a CSUB; strip their comments once.
    std::vector<std::string> declarations;
    for (const std::string& piece : ReadPieces(source))
        if (Contains(piece, "void ")) declarations.push_back(StripComments(piece));
    source.close();

    struct Insertion {
        std::uint32_t position;
        std::string text;
    };
    std::vector<Insertion> insertions;

    if (m_Mode == kModeMerge) {
        std::string comment;  // the last matching line wins
        for (const std::string& line : declarations) {
            if (!Contains(line, " main")) continue;
            const std::string r = BuildCallFormat(line, "main");
            comment = r.empty() ? std::string() : r + " \"";
        }
        insertions.push_back({m_CommentPos, comment});
    } else if (m_Mode == kModeJoin) {
        // For each block, every declaration line that mentions its name, in file order.
        std::vector<std::string> names;
        for (const FuncData& f : m_Funcs) names.push_back(f.name);
        NameMatcher matcher(names);
        std::vector<std::vector<std::uint32_t>> linesOfFunc(m_Funcs.size());
        for (std::uint32_t l = 0; l < declarations.size(); ++l)
            for (std::uint32_t f : matcher.NamesIn(declarations[l])) linesOfFunc[f].push_back(l);
        for (std::size_t f = 0; f < m_Funcs.size(); ++f) {
            for (std::uint32_t l : linesOfFunc[f]) {
                const std::string r = BuildCallFormat(declarations[l], m_Funcs[f].name);
                if (!r.empty()) insertions.push_back({static_cast<std::uint32_t>(m_Funcs[f].insertPos), r + " \""});
            }
        }
    }

    // Splice all comments in one pass. The blocks are in text order, so inserting each
    // comment at its block's position shifted by the comments before it is the same as
    // placing them at the original positions in order.
    std::stable_sort(insertions.begin(), insertions.end(),
                     [](const Insertion& x, const Insertion& y) { return x.position < y.position; });
    std::size_t added = 0;
    for (const Insertion& ins : insertions) added += ins.text.size();
    if (added == 0) return;
    std::string text;
    text.reserve(m_Text.size() + added);
    std::size_t from = 0;
    for (const Insertion& ins : insertions) {
        const std::size_t at = std::min<std::size_t>(ins.position, m_Text.size());
        text.append(m_Text, from, at - from);
        text += ins.text;
        from = at;
    }
    text.append(m_Text, from, std::string::npos);
    m_Text = std::move(text);
}

}  // namespace tarnwick
