#pragma once
#include <cstdint>
#include <string>

namespace tarnwick {

enum class ReadStatus { Ok, CannotOpen, TooLarge };

// Reads the whole file at `pathUtf8` into `bytes` with a single read where the system
// allows it (the size is taken first, the buffer is not copied). A file of more than
// `maxBytes` bytes is not read. Anything that is not a readable file of known size (a
// folder, a device, a pipe) counts as CannotOpen.
ReadStatus ReadWholeFile(const std::string& pathUtf8, std::string& bytes,
                         std::uint64_t maxBytes = UINT64_MAX);

}  // namespace tarnwick
