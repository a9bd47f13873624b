#include "csub/call_format.h"

#include <unordered_map>

namespace tarnwick {
namespace {

constexpr std::string_view kCommentStart = "' Call Format for SUB is \"  ";

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The list split at the commas that stand outside parentheses (a function-pointer
// parameter has its own list); empty pieces are dropped.
std::vector<std::string_view> SplitParameters(std::string_view list) {
    std::vector<std::string_view> tokens;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= list.size(); ++i) {
        const char c = i < list.size() ? list[i] : ',';
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c != ',' || depth > 0) continue;
        if (i > start) tokens.push_back(list.substr(start, i - start));
        start = i + 1;
    }
    return tokens;
}

}  // namespace

std::string CallFormatOf(std::string_view parameters, std::string_view shownName) {
    if (Contains(parameters, "void ")) return std::string();
    std::string r(kCommentStart);
    r += shownName;
    r += ' ';
    const std::vector<std::string_view> tokens = SplitParameters(parameters);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i > 0) r += ", ";
        // The type tests look for a space before "long", "int" and "char"; the "(" before
        // the first parameter stands where a later parameter has the space after its comma.
        std::string token;
        if (i == 0) token = " ";
        token += tokens[i];
        if (Contains(token, " long") || Contains(token, " int")) r += "INTEGER";
        if (Contains(token, " char") || Contains(token, "char*")) r += "STRING";
        if (Contains(token, "float ") || Contains(token, "double ") || Contains(token, "MMFLOAT")) r += "FLOAT";
    }
    return r;
}

CallFormats FindCallFormats(const WrittenCsub& written, std::string_view csubName,
                            const std::vector<FunctionDeclaration>& declarations) {
    // Each name's own declaration: its definition, else its last prototype.
    std::unordered_map<std::string_view, const FunctionDeclaration*> own;
    for (const FunctionDeclaration& d : declarations) {
        const FunctionDeclaration*& chosen = own[d.name];
        if (!chosen || !chosen->definition) chosen = &d;
    }
    CallFormats formats;
    // The comment of `name`, shown as `shown`; "" (and a reason in `missing`) when none.
    auto commentOf = [&](std::string_view name, std::string_view shown) -> std::string {
        const auto found = own.find(name);
        if (found == own.end()) {
            formats.missing.push_back(std::string(name) + " (no declaration of it in the source)");
            return "";
        }
        const FunctionDeclaration& d = *found->second;
        const std::string comment = CallFormatOf(d.parameters, shown);
        if (comment.empty()) {
            formats.missing.push_back(std::string(name) + " (a void * parameter has no BASIC type)");
            return "";
        }
        DeclaredFunction f{d.name, {}, d.ReturnsValue()};
        for (std::string_view token : SplitParameters(d.parameters)) f.parameters.emplace_back(token);
        formats.declared.push_back(std::move(f));
        return comment + " \"";
    };

    if (written.layout == Layout::Merge) {
        bool hasMain = false;
        for (const WrittenBlock& b : written.blocks)
            for (const WrittenFunction& f : b.functions) hasMain = hasMain || f.name == "main";
        if (hasMain) formats.mergeComment = commentOf("main", csubName);
        return formats;
    }
    formats.blockComments.reserve(written.blocks.size());
    for (const WrittenBlock& b : written.blocks) formats.blockComments.push_back(commentOf(b.name, b.name));
    return formats;
}

}  // namespace tarnwick
