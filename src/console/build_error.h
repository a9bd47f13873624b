#pragma once
#include <string>
#include <string_view>

namespace tarnwick {

// The line of a failed build's output that says what went wrong first: the first line
// with "error:" (gcc: "add.c:3:5: error: ..."), else the linker's first undefined
// reference, else the first line that is neither a banner of the build ("=====...") nor
// a warning (a linker or conversion message), else the last line.
std::string FirstBuildError(std::string_view output);

}  // namespace tarnwick
