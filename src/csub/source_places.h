#pragma once
// Where in the user's C source the function or variable a message is about is declared,
// so that a terminal's message reads "FILE:LINE: error: ..." as gcc writes its own, and an
// editor's problem matcher can jump there. The conversion's messages about the source
// begin with that name ("main uses counter ...", "operations is a table of pointers ...").
// The line is where the name stands in its definition (a function) or first declaration
// (a variable), read from the source itself: the place the debug information records, and
// known without -g as well.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "csub/c_declarations.h"

namespace tarnwick {

class SourcePlaces {
public:
    // `path` as it is to be shown; `text` the source's bytes (empty: nothing is placed).
    SourcePlaces(std::string path, std::string_view text);

    std::optional<std::size_t> LineOf(std::string_view name) const;
    // "PATH:LINE: SEVERITY: MESSAGE" when the message begins with a name the source
    // declares (a static's "counter.0" is "counter"; severity "error", "warning" or
    // "note"), else the message as it is.
    std::string Placed(std::string_view severity, std::string_view message) const;

private:
    std::string path_;
    std::string_view text_;
    std::vector<FunctionDeclaration> functions_;
};

}  // namespace tarnwick
