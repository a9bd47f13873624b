/*
 * Puts a file and line in front of messages that begin with a C name, by a light scan of the
 * source text rather than a full parse. Function declarations are gathered once, at construction;
 * a variable is looked for only when no function has the name, by a fresh scan of the text. Placed
 * takes the name from the message, LineOf finds its line, and a message whose name is not found
 * passes through unchanged. The source text is viewed, not copied, so it must outlive the object.
 */
#include "csub/source_places.h"

#include <cctype>

namespace tarnwick {
namespace {

// The cast keeps isalnum defined for bytes above 127, which are negative where char is signed.
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// The leading C name of a message: "main", "counter" of "counter.0", or "".
std::string_view LeadingName(std::string_view message) {
    std::size_t end = 0;
    while (end < message.size() && IsWordChar(message[end])) ++end;
    if (end == 0 || std::isdigit(static_cast<unsigned char>(message[0]))) return {};
    // What follows the name must look like the end of one: "counter.0 is ..." gives "counter",
    // while "read-only data" gives nothing because of the hyphen.
    if (end < message.size() && message[end] != ' ' && message[end] != '.' && message[end] != '\'' &&
        message[end] != ':')
        return {};
    return message.substr(0, end);
}

// The line of the first place `name` is declared as a variable: a whole word outside
// comments, literals and preprocessor lines, followed by what ends a declarator ("=", ";",
// "[", ",", ")") and not reached through "." or "->".
std::optional<std::size_t> VariableLine(std::string_view text, std::string_view name) {
    std::size_t line = 1;
    bool lineStart = true;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\n') {
            ++line, ++i, lineStart = true;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (lineStart && c == '#') {  // a preprocessor line, with its continuations
            while (i < text.size() && !(text[i] == '\n' && text[i - 1] != '\\')) ++i;
            continue;
        }
        lineStart = false;
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const std::size_t end = text.find("*/", i + 2);
            const std::size_t stop = end == std::string_view::npos ? text.size() : end + 2;
            // Line breaks inside the comment still count, or the lines reported after it would
            // come out too low.
            for (; i < stop; ++i) line += text[i] == '\n';
            continue;
        }
        if (c == '"' || c == '\'') {
            for (++i; i < text.size() && text[i] != c && text[i] != '\n'; ++i)
                if (text[i] == '\\') ++i;
            ++i;
            continue;
        }
        if (!IsWordChar(c)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && IsWordChar(text[end])) ++end;
        if (text.substr(i, end - i) == name) {
            std::size_t before = i;
            while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t')) --before;
            const bool member = before > 0 && (text[before - 1] == '.' || text[before - 1] == '>');
            std::size_t after = end;
            while (after < text.size() && (text[after] == ' ' || text[after] == '\t')) ++after;
            const bool declarator =
                after < text.size() && std::string_view("=;[,)").find(text[after]) != std::string_view::npos;
            // A type or a star has to stand before the name: "int counter = 0;" passes, while in
            // "x = counter;" the "=" before it rules it out.
            const bool typed = before > 0 && (IsWordChar(text[before - 1]) || text[before - 1] == '*');
            if (!member && declarator && typed) return line;
        }
        // Steps over the whole word, so that a search for "count" cannot match the tail of
        // "discount".
        i = end;
    }
    return std::nullopt;
}

}  // namespace

SourcePlaces::SourcePlaces(std::string path, std::string_view text)
    : path_(std::move(path)), text_(text), functions_(FindFunctionDeclarations(text)) {}

std::optional<std::size_t> SourcePlaces::LineOf(std::string_view name) const {
    if (name.empty() || text_.empty()) return std::nullopt;
    // A definition first: the place to change is where the body is.
    for (const FunctionDeclaration& f : functions_)
        if (f.definition && f.name == name) return f.line;
    // No body in this source: a prototype still gives a place.
    for (const FunctionDeclaration& f : functions_)
        if (f.name == name) return f.line;
    return VariableLine(text_, name);
}

std::string SourcePlaces::Placed(std::string_view severity, std::string_view message) const {
    const std::optional<std::size_t> line = LineOf(LeadingName(message));
    if (!line) return std::string(message);
    return path_ + ":" + std::to_string(*line) + ": " + std::string(severity) + ": " + std::string(message);
}

}  // namespace tarnwick
