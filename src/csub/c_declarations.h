#pragma once
// The functions a C source declares or defines at file scope, found by reading it as C is
// read: comments, string and character literals and preprocessor lines are passed over,
// a declaration may run over several lines, and only what stands at file scope counts.
// A function's name is a whole identifier followed by "(", after at least a type (or
// followed by a body); a call (inside a body, or in an initializer after "=") is never a
// declaration, nor is a function pointer, a typedef or a macro invocation.
// No C parser: what matters here is the name, the words before it and the parameters.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

struct FunctionDeclaration {
    std::string name;
    std::string returnType;   // the words before the name, one space between: "static long long", "void *"
    std::string parameters;   // between the parentheses, comments taken out, line ends as spaces
    bool definition = false;  // a body follows
    std::size_t line = 0;     // where the name stands, from 1

    // A return type other than void ("void *" is one).
    bool ReturnsValue() const;
};

// In the order they stand in the source; with `wanted` names, only those functions (a
// source may declare thousands, and only those written into a CSUB are asked for), and
// the reading stops after the last place that names one of them.
std::vector<FunctionDeclaration> FindFunctionDeclarations(std::string_view source,
                                                          std::span<const std::string_view> wanted = {});

}  // namespace tarnwick
