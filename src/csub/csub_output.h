#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

#include "common/clipboard.h"

namespace tarnwick {

// Raised when the output file cannot be created or written; the request ends.
class CsubFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a finished CSUB text goes: the clipboard, then the .bas file at `path`, which
// is replaced whole or not at all (a temporary file beside it is renamed over it).
// Returns the file's length. Throws CsubFileError when it cannot be written; the old
// file is then as it was.
std::uint64_t DeliverCsubText(const std::string& text, const std::string& path, Clipboard& clipboard);

}  // namespace tarnwick
