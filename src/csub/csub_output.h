#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "common/clipboard.h"
#include "common/text_sink.h"
#include "csub/limit_warnings.h"

namespace tarnwick {

// Raised when the output file cannot be created or written; the request ends.
class CsubFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a CSUB text goes as it is made: the .bas file at `path`, which is replaced whole
// or not at all (a temporary file beside it is renamed over it); the clipboard, where
// there is one, also when the file cannot be written; and `longLines`, which sees every
// line. `write` makes the text into the sink it is given. Returns the file's length.
// Throws CsubFileError when the file cannot be written; the old file is then as it was.
std::uint64_t DeliverCsubText(const std::function<void(TextSink&)>& write, const std::string& path,
                              Clipboard& clipboard, LongLineFinder& longLines);

// The last word of a failed build or conversion: the .bas file at `path` was not written,
// and whether an older one is there, untouched.
std::string NotWrittenMessage(const std::string& path);

}  // namespace tarnwick
