#include "csub/c_declarations.h"

#include <algorithm>

namespace tarnwick {
namespace {

bool IsIdentifierStart(unsigned char c) {
    // Bytes of 0x80 and up: gcc takes UTF-8 letters in identifiers.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
}
bool IsIdentifierChar(unsigned char c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9'); }

// Words that take a parenthesised group without being a function's name.
bool IsGroupKeyword(std::string_view word) {
    static constexpr std::string_view kWords[] = {
        "__attribute__", "__attribute", "__declspec", "asm",    "__asm__", "__asm", "sizeof", "typeof",
        "__typeof__",    "__typeof",    "_Alignas",   "alignas", "_Static_assert", "static_assert", "_Generic",
        "__extension__"};
    return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
}

struct Token {
    enum Kind { End, Identifier, Punctuation, Literal } kind = End;
    std::string_view text;
    std::size_t at = 0;  // offset in the source
};

// The source as C tokens, with comments, literals' contents and preprocessor lines passed
// over. Only what the search needs is told apart: identifiers, single punctuation
// characters, and literals (numbers, strings, characters) as one token each.
class Tokens {
public:
    explicit Tokens(std::string_view source) : m_Source(source) {}

    Token Next() {
        SkipSpace();
        if (m_At >= m_Source.size()) return {Token::End, {}, m_At};
        const std::size_t start = m_At;
        const unsigned char c = static_cast<unsigned char>(m_Source[m_At]);
        m_LineStart = false;
        if (IsIdentifierStart(c)) {
            while (m_At < m_Source.size() && IsIdentifierChar(static_cast<unsigned char>(m_Source[m_At]))) ++m_At;
            return {Token::Identifier, m_Source.substr(start, m_At - start), start};
        }
        if (c == '"' || c == '\'') {
            SkipQuoted(static_cast<char>(c));
            return {Token::Literal, m_Source.substr(start, m_At - start), start};
        }
        if (c >= '0' && c <= '9') {
            while (m_At < m_Source.size() && (IsIdentifierChar(static_cast<unsigned char>(m_Source[m_At])) ||
                                              m_Source[m_At] == '.'))
                ++m_At;
            return {Token::Literal, m_Source.substr(start, m_At - start), start};
        }
        ++m_At;
        return {Token::Punctuation, m_Source.substr(start, 1), start};
    }

    // Past the group whose opening character was just read, up to and with its closing one.
    // Returns the offset of the closing character (the source's end when there is none).
    std::size_t SkipGroup(char open, char close) {
        int depth = 1;
        for (Token t = Next(); t.kind != Token::End; t = Next()) {
            if (t.kind != Token::Punctuation) continue;
            if (t.text[0] == open) ++depth;
            if (t.text[0] == close && --depth == 0) return t.at;
        }
        return m_Source.size();
    }

    std::size_t Offset() const { return m_At; }
    void Rewind(std::size_t at) { m_At = at; }

private:
    void SkipSpace() {
        while (m_At < m_Source.size()) {
            const char c = m_Source[m_At];
            if (c == '\n') {
                m_LineStart = true;
                ++m_At;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++m_At;
            } else if (m_Source.compare(m_At, 2, "//") == 0) {
                SkipToLineEnd(false);
            } else if (m_Source.compare(m_At, 2, "/*") == 0) {
                const std::size_t close = m_Source.find("*/", m_At + 2);
                m_At = close == std::string_view::npos ? m_Source.size() : close + 2;
            } else if (c == '#' && m_LineStart) {
                SkipToLineEnd(true);
            } else {
                return;
            }
        }
    }
    // To the line's end; a preprocessor line goes on past a backslash at its end, and a
    // comment inside it may run over lines.
    void SkipToLineEnd(bool directive) {
        while (m_At < m_Source.size() && m_Source[m_At] != '\n') {
            if (directive && m_Source.compare(m_At, 2, "/*") == 0) {
                const std::size_t close = m_Source.find("*/", m_At + 2);
                m_At = close == std::string_view::npos ? m_Source.size() : close + 2;
                continue;
            }
            if (directive && m_Source[m_At] == '\\' && m_At + 1 < m_Source.size() &&
                (m_Source[m_At + 1] == '\n' || m_Source.compare(m_At + 1, 2, "\r\n") == 0)) {
                m_At = m_Source.find('\n', m_At) + 1;
                continue;
            }
            ++m_At;
        }
    }
    void SkipQuoted(char quote) {
        ++m_At;
        while (m_At < m_Source.size() && m_Source[m_At] != quote && m_Source[m_At] != '\n') {
            if (m_Source[m_At] == '\\') ++m_At;
            ++m_At;
        }
        if (m_At < m_Source.size() && m_Source[m_At] == quote) ++m_At;
    }

    std::string_view m_Source;
    std::size_t m_At = 0;
    bool m_LineStart = true;
};

// The text of [begin, end) with comments taken out and every kind of white space as one
// space each, as the parameter words are looked for in it.
std::string WithoutComments(std::string_view source, std::size_t begin, std::size_t end) {
    std::string text;
    text.reserve(end - begin);
    for (std::size_t i = begin; i < end;) {
        if (source.compare(i, 2, "//") == 0) {
            const std::size_t feed = source.find('\n', i);
            i = feed == std::string_view::npos || feed > end ? end : feed;
            text += ' ';
        } else if (source.compare(i, 2, "/*") == 0) {
            const std::size_t close = source.find("*/", i + 2);
            i = close == std::string_view::npos || close + 2 > end ? end : close + 2;
            text += ' ';
        } else if (source[i] == '"' || source[i] == '\'') {
            const std::size_t start = i++;
            while (i < end && source[i] != source[start]) i += source[i] == '\\' ? 2 : 1;
            i = std::min(i + 1, end);
            text.append(source.substr(start, i - start));
        } else {
            const char c = source[i++];
            text += (c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v') ? ' ' : c;
        }
    }
    return text;
}

// Line numbers of offsets that only go forward.
class LineCounter {
public:
    explicit LineCounter(std::string_view source) : m_Source(source) {}
    std::size_t LineOf(std::size_t at) {
        m_Line += static_cast<std::size_t>(std::count(m_Source.begin() + static_cast<std::ptrdiff_t>(m_At),
                                                      m_Source.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        m_At = at;
        return m_Line;
    }

private:
    std::string_view m_Source;
    std::size_t m_At = 0;
    std::size_t m_Line = 1;
};

}  // namespace

bool CFunctionDeclaration::ReturnsValue() const {
    if (returnType.empty()) return true;  // C's old rule: no type is int
    if (returnType.back() == '*') return true;
    const std::size_t space = returnType.rfind(' ');
    return std::string_view(returnType).substr(space == std::string::npos ? 0 : space + 1) != "void";
}

std::vector<CFunctionDeclaration> FindFunctionDeclarations(std::string_view source) {
    std::vector<CFunctionDeclaration> found;
    Tokens tokens(source);
    LineCounter lines(source);
    // The statement at file scope so far.
    std::string typeWords;  // the words before a name, as the return type
    bool typedefStatement = false, initializer = false;
    auto endStatement = [&] {
        typeWords.clear();
        typedefStatement = initializer = false;
    };

    for (Token t = tokens.Next(); t.kind != Token::End; t = tokens.Next()) {
        if (t.kind == Token::Punctuation) {
            switch (t.text[0]) {
                case ';': endStatement(); break;
                case '=': initializer = true; break;
                case '{': tokens.SkipGroup('{', '}'); break;  // a struct, union, enum or initializer
                case '(': tokens.SkipGroup('(', ')'); break;  // a declarator in parentheses: no function's name
                case '[': tokens.SkipGroup('[', ']'); break;
                case '*': typeWords += typeWords.empty() || typeWords.back() == '*' ? "*" : " *"; break;
                default: break;
            }
            continue;
        }
        if (t.kind != Token::Identifier) continue;
        const std::size_t after = tokens.Offset();
        const Token next = tokens.Next();
        const bool group = next.kind == Token::Punctuation && next.text[0] == '(';
        if (!group) {
            tokens.Rewind(after);
            if (t.text == "typedef") typedefStatement = true;
            typeWords += (typeWords.empty() || typeWords.back() == '*' ? "" : " ") + std::string(t.text);
            continue;
        }
        const std::size_t close = tokens.SkipGroup('(', ')');
        if (IsGroupKeyword(t.text)) continue;  // an attribute and its like: neither type nor name

        // What follows the parameters: attributes, then a body, or the declaration's end.
        std::size_t resume = tokens.Offset();
        Token follow = tokens.Next();
        while (follow.kind == Token::Identifier && IsGroupKeyword(follow.text)) {
            const Token open = tokens.Next();
            if (open.kind == Token::Punctuation && open.text[0] == '(') tokens.SkipGroup('(', ')');
            resume = tokens.Offset();
            follow = tokens.Next();
        }
        const bool body = follow.kind == Token::Punctuation && follow.text[0] == '{';
        // A declaration ends at ";" or ",", or, written on a line of its own without one,
        // where the next line (or the file) begins.
        const bool ends = (follow.kind == Token::Punctuation && (follow.text[0] == ';' || follow.text[0] == ',')) ||
                          follow.kind == Token::End ||
                          source.substr(close, follow.at - close).find('\n') != std::string_view::npos;
        const bool declares = (body || ends) && !typedefStatement && !initializer && (!typeWords.empty() || body);
        if (declares) {
            CFunctionDeclaration d;
            d.name = std::string(t.text);
            d.returnType = typeWords;
            d.parameters = WithoutComments(source, next.at + 1, close);
            d.definition = body;
            d.line = lines.LineOf(t.at);
            found.push_back(std::move(d));
        }
        if (body) {
            tokens.SkipGroup('{', '}');
            endStatement();
        } else {
            tokens.Rewind(resume);  // a ";" or "," is the statement's own
        }
    }
    return found;
}

}  // namespace tarnwick
