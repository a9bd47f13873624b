#pragma once
// The functions and variables a source defines, read from the compiler's object file: what
// JOIN makes blocks of and what MERGE starts from, as opposed to the library routines and
// data the link brought in (memcpy from the C library has no "_" to tell it by). The
// checks also tell the user's own code and data from a library's by it.
#include <optional>
#include <set>
#include <string>

namespace tarnwick {

using SymbolNames = std::set<std::string, std::less<>>;

// The names of the functions and data objects the object file defines (global, local and
// weak); nullopt when the file cannot be read as an ARM object file.
std::optional<SymbolNames> SymbolsDefinedIn(const std::string& objectPathUtf8);

// Whether the object file gives each of its functions a section of its own
// (-ffunction-sections): every reference between two of them is then a relocation the
// linker sees. False when the file cannot be read, or two functions (at two addresses)
// share a section.
bool FunctionsInSectionsOfTheirOwn(const std::string& objectPathUtf8);

}  // namespace tarnwick
