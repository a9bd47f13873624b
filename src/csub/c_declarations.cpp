#include "csub/c_declarations.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnwick {
namespace {

// What each byte can be, looked up: a source of megabytes goes through here byte by byte.
enum CharClass : unsigned char { kOther, kSpace, kNewLine, kLetter, kDigit };
struct CharClasses {
    CharClass of[256];
    constexpr CharClasses() : of() {
        for (int c = 0; c < 256; ++c) {
            // Bytes of 0x80 and up: gcc takes UTF-8 letters in identifiers.
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
            of[c] = letter                                                         ? kLetter
                    : c >= '0' && c <= '9'                                         ? kDigit
                    : c == '\n'                                                    ? kNewLine
                    : c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' ? kSpace
                                                                                   : kOther;
        }
    }
};
constexpr CharClasses kClasses;
CharClass ClassOf(char c) { return kClasses.of[static_cast<unsigned char>(c)]; }
bool IsIdentifierStart(unsigned char c) { return kClasses.of[c] == kLetter; }
bool IsIdentifierChar(unsigned char c) { return kClasses.of[c] == kLetter || kClasses.of[c] == kDigit; }

// Words that take a parenthesised group without being a function's name.
bool IsGroupKeyword(std::string_view word) {
    static constexpr std::string_view kWords[] = {"__attribute__",  "__attribute",   "__declspec", "asm",
                                                  "__asm__",        "__asm",         "sizeof",     "typeof",
                                                  "__typeof__",     "__typeof",      "_Alignas",   "alignas",
                                                  "_Static_assert", "static_assert", "_Generic",   "__extension__"};
    return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
}

struct Token {
    enum Kind { End, Identifier, Punctuation, Literal } kind = End;
    std::string_view text;
    std::size_t at = 0;  // offset in the source
};

// The first of '/', '"', '\'', '#', `open` and `close` at or after `at`; `size` when none.
// Sixteen bytes at a time where the processor has SSE2 (x86-64 always has).
std::size_t NextOfInterest(const char* text, std::size_t at, std::size_t size, char open, char close) {
#if defined(__SSE2__)
    const __m128i slash = _mm_set1_epi8('/'), quote = _mm_set1_epi8('"'), tick = _mm_set1_epi8('\''),
                  hash = _mm_set1_epi8('#'), opening = _mm_set1_epi8(open), closing = _mm_set1_epi8(close);
    for (; at + 16 <= size; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, slash), _mm_cmpeq_epi8(block, quote)),
                                      _mm_or_si128(_mm_cmpeq_epi8(block, tick), _mm_cmpeq_epi8(block, hash))),
                         _mm_or_si128(_mm_cmpeq_epi8(block, opening), _mm_cmpeq_epi8(block, closing)));
        const int mask = _mm_movemask_epi8(hits);
        if (mask != 0) return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; at < size; ++at) {
        const char c = text[at];
        if (c == '/' || c == '"' || c == '\'' || c == '#' || c == open || c == close) return at;
    }
    return size;
}

// Just past the last place `name` stands in `text`; 0 when it does not.
std::size_t EndOfLastPlace(std::string_view text, std::string_view name) {
    if (name.empty() || name.size() > text.size()) return 0;
#if defined(__GLIBC__)
    // memrchr goes backwards many bytes at a time; each hit of the name's last letter is checked.
    for (std::size_t end = text.size(); end >= name.size();) {
        const void* hit = memrchr(text.data() + name.size() - 1, name.back(), end - (name.size() - 1));
        if (!hit) return 0;
        const std::size_t last = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        if (text.compare(last + 1 - name.size(), name.size(), name) == 0) return last + 1;
        end = last;
    }
    return 0;
#else
    const std::size_t at = text.rfind(name);
    return at == std::string_view::npos ? 0 : at + name.size();
#endif
}

// The source as C tokens, with comments, literals' contents and preprocessor lines passed
// over. Only what the search needs is told apart: identifiers, single punctuation
// characters, and literals (numbers, strings, characters) as one token each.
class Tokens {
public:
    explicit Tokens(std::string_view source) : source_(source) {}

    Token Next() {
        SkipSpace();
        if (at_ >= source_.size()) return {Token::End, {}, at_};
        const std::size_t start = at_;
        const unsigned char c = static_cast<unsigned char>(source_[at_]);
        if (IsIdentifierStart(c)) {
            const char* const text = source_.data();
            const std::size_t size = source_.size();
            while (at_ < size && IsIdentifierChar(static_cast<unsigned char>(text[at_]))) ++at_;
            return {Token::Identifier, source_.substr(start, at_ - start), start};
        }
        if (c == '"' || c == '\'') {
            SkipQuoted(static_cast<char>(c));
            return {Token::Literal, source_.substr(start, at_ - start), start};
        }
        if (c >= '0' && c <= '9') {
            while (at_ < source_.size() &&
                   (IsIdentifierChar(static_cast<unsigned char>(source_[at_])) || source_[at_] == '.'))
                ++at_;
            return {Token::Literal, source_.substr(start, at_ - start), start};
        }
        ++at_;
        return {Token::Punctuation, source_.substr(start, 1), start};
    }

    // Past the group whose opening character was just read, up to and with its closing one.
    // Returns the offset of the closing character (the source's end when there is none).
    // Not token by token: most of a source lies in function bodies, which are only passed
    // over, so only the characters that can change what follows are looked at.
    std::size_t SkipGroup(char open, char close) {
        const char* const text = source_.data();
        const std::size_t size = source_.size();
        int depth = 1;
        while (at_ < size) {
            at_ = NextOfInterest(text, at_, size, open, close);
            if (at_ >= size) break;
            const char c = text[at_];
            if (c == '/' && at_ + 1 < size && (text[at_ + 1] == '/' || text[at_ + 1] == '*')) {
                SkipSpace();
            } else if (c == '"' || c == '\'') {
                SkipQuoted(c);
            } else if (c == '#' && AtLineStart(at_)) {
                SkipToLineEnd(true);
            } else {
                ++at_;
                if (c == open) ++depth;
                if (c == close && --depth == 0) return at_ - 1;
            }
        }
        return size;
    }

    std::size_t Offset() const { return at_; }
    void Rewind(std::size_t at) { at_ = at; }
    // True when the next token is "(" (past white space and comments), which is then read.
    bool NextIsOpening() {
        SkipSpace();
        if (at_ >= source_.size() || source_[at_] != '(') return false;
        ++at_;
        return true;
    }

private:
    // One character at a time, with the characters compared directly: a source of
    // megabytes goes through here once.
    void SkipSpace() {
        const char* const text = source_.data();
        const std::size_t size = source_.size();
        while (at_ < size) {
            const char c = text[at_];
            const CharClass kind = ClassOf(c);
            if (kind == kNewLine || kind == kSpace) {
                ++at_;
            } else if (kind != kOther) {
                return;
            } else if (c == '/' && at_ + 1 < size && text[at_ + 1] == '/') {
                SkipToLineEnd(false);
            } else if (c == '/' && at_ + 1 < size && text[at_ + 1] == '*') {
                SkipBlockComment();
            } else if (c == '#' && AtLineStart(at_)) {
                SkipToLineEnd(true);
            } else {
                return;
            }
        }
    }
    void SkipBlockComment() {
        const std::size_t close = source_.find("*/", at_ + 2);
        at_ = close == std::string_view::npos ? source_.size() : close + 2;
    }
    // To the line's end; a preprocessor line goes on past a backslash at its end, and a
    // comment inside it may run over lines.
    void SkipToLineEnd(bool directive) {
        const char* const text = source_.data();
        const std::size_t size = source_.size();
        if (!directive) {
            const void* feed = std::memchr(text + at_, '\n', size - at_);
            at_ = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - text) : size;
            return;
        }
        while (at_ < size && text[at_] != '\n') {
            if (text[at_] == '/' && at_ + 1 < size && text[at_ + 1] == '*') {
                SkipBlockComment();
                continue;
            }
            if (text[at_] == '\\' && at_ + 1 < size && (text[at_ + 1] == '\n' || text[at_ + 1] == '\r')) {
                const void* feed = std::memchr(text + at_, '\n', size - at_);
                at_ = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - text) + 1 : size;
                continue;
            }
            ++at_;
        }
    }
    void SkipQuoted(char quote) {
        const char* const text = source_.data();
        const std::size_t size = source_.size();
        ++at_;
        while (at_ < size && text[at_] != quote && text[at_] != '\n') at_ += text[at_] == '\\' ? 2 : 1;
        if (at_ < size && text[at_] == quote) ++at_;
    }

    // Whether only blanks stand before `at` on its line: a "#" there begins a directive.
    bool AtLineStart(std::size_t at) const {
        while (at > 0 && (source_[at - 1] == ' ' || source_[at - 1] == '\t')) --at;
        return at == 0 || source_[at - 1] == '\n' || source_[at - 1] == '\r';
    }

    std::string_view source_;
    std::size_t at_ = 0;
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
    explicit LineCounter(std::string_view source) : source_(source) {}
    std::size_t LineOf(std::size_t at) {
        line_ += static_cast<std::size_t>(std::count(source_.begin() + static_cast<std::ptrdiff_t>(at_),
                                                     source_.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        at_ = at;
        return line_;
    }

private:
    std::string_view source_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
};

// The words before a function's name, from the start of its statement: one space
// between words, none after a "*", attributes left out. After "," only the words before the
// first declarator are shared ("struct point make(void), *other(void)": "struct point *").
std::string ReturnTypeOf(std::string_view source, std::size_t statementStart, std::size_t nameAt) {
    std::string words, shared;
    bool star = false;  // a "*" of a declarator came since the shared words
    Tokens tokens(source.substr(0, nameAt));
    tokens.Rewind(statementStart);
    for (Token t = tokens.Next(); t.kind != Token::End; t = tokens.Next()) {
        if (t.kind == Token::Punctuation) {
            if (t.text[0] == ',') {
                words = shared;
                star = false;
            } else if (t.text[0] == '*') {
                words += words.empty() || words.back() == '*' ? "*" : " *";
                star = true;
            }
            continue;
        }
        if (t.kind != Token::Identifier) continue;
        const std::size_t after = tokens.Offset();
        const Token open = tokens.Next();
        if (open.kind == Token::Punctuation && open.text[0] == '(') {  // an attribute, or a declarator before
            tokens.SkipGroup('(', ')');
            continue;
        }
        tokens.Rewind(after);
        if (!words.empty() && words.back() != '*') words += ' ';
        words.append(t.text);
        if (!star) shared = words;
    }
    return words;
}

}  // namespace

bool FunctionDeclaration::ReturnsValue() const {
    if (returnType.empty()) return true;  // C's old rule: no type is int
    if (returnType.back() == '*') return true;
    const std::size_t space = returnType.rfind(' ');
    return std::string_view(returnType).substr(space == std::string::npos ? 0 : space + 1) != "void";
}

std::vector<FunctionDeclaration> FindFunctionDeclarations(std::string_view source,
                                                          std::span<const std::string_view> wanted) {
    std::vector<FunctionDeclaration> found;
    const std::unordered_set<std::string_view> names(wanted.begin(), wanted.end());
    // No declaration of a name begins after the name's last appearance: for a few names,
    // that is where the reading can end.
    constexpr std::size_t kMostNamesLookedFor = 64;
    std::size_t stop = source.size();
    if (!wanted.empty() && wanted.size() <= kMostNamesLookedFor) {
        stop = 0;
        for (std::string_view name : wanted) stop = std::max(stop, EndOfLastPlace(source, name));
    }
    Tokens tokens(source);
    LineCounter lines(source);
    // The statement at file scope so far: where it began, whether a type word came.
    std::size_t statementStart = 0;
    bool typed = false, typedefStatement = false, initializer = false;
    auto endStatement = [&] {
        statementStart = tokens.Offset();
        typed = typedefStatement = initializer = false;
    };

    for (Token t = tokens.Next(); t.kind != Token::End && t.at < stop; t = tokens.Next()) {
        if (t.kind == Token::Punctuation) {
            switch (t.text[0]) {
                case ';': endStatement(); break;
                case '=': initializer = true; break;
                case '{': tokens.SkipGroup('{', '}'); break;  // a struct, union, enum or initializer
                case '(': tokens.SkipGroup('(', ')'); break;  // a declarator in parentheses: no function's name
                case '[': tokens.SkipGroup('[', ']'); break;
                default: break;
            }
            continue;
        }
        if (t.kind != Token::Identifier) continue;
        if (!tokens.NextIsOpening()) {
            typed = true;
            typedefStatement = typedefStatement || t.text == "typedef";
            continue;
        }
        const std::size_t open = tokens.Offset() - 1;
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
        const bool declares = (body || ends) && !typedefStatement && !initializer && (typed || body);
        if (declares && (names.empty() || names.contains(t.text))) {
            FunctionDeclaration d;
            d.name = std::string(t.text);
            d.returnType = ReturnTypeOf(source, statementStart, t.at);
            d.parameters = WithoutComments(source, open + 1, close);
            d.definition = body;
            d.line = lines.LineOf(t.at);
            found.push_back(std::move(d));
        }
        if (body) {
            tokens.SkipGroup('{', '}');
            endStatement();
        } else if (ends && follow.kind != Token::Punctuation) {
            // A declaration without its ";": the next line starts a statement of its own.
            tokens.Rewind(resume);
            statementStart = follow.at;
            typed = typedefStatement = initializer = false;
        } else {
            tokens.Rewind(resume);  // a ";" or "," is the statement's own
        }
    }
    return found;
}

}  // namespace tarnwick
