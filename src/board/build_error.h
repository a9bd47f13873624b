#pragma once
#include <string>
#include <string_view>

namespace tarnwick {

// The line of a failed build's output that says what went wrong first: the compiler's
// first "error" line (gcc: "add.c:3:5: error: ..."), else the linker's first undefined
// reference, else the last line that says anything.
std::string FirstBuildError(std::string_view output);

}  // namespace tarnwick
