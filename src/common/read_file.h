#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tarnwick {

enum class ReadStatus { Ok, CannotOpen, TooLarge };

// The bytes of a file; the buffer is not cleared before the read fills it.
struct FileBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::string_view View() const { return {data.get(), size}; }
};

// Reads the whole file at `pathUtf8` with a single read where the system allows it (the
// size is taken first). A file of more than `maxBytes` bytes is not read. Anything that
// is not a readable file of known size (a folder, a device, a pipe) counts as CannotOpen.
ReadStatus ReadWholeFile(const std::string& pathUtf8, FileBytes& bytes, std::uint64_t maxBytes = UINT64_MAX);

// Hands each line of the file that holds `needle` to `onLine`, with its line feed (the
// last line may have none), reading the file once in large pieces: for a file that is
// searched and not kept, such as a C source. Lines without it cost one search over
// their bytes. A line is valid only during its call.
ReadStatus ForEachLineHolding(const std::string& pathUtf8, std::string_view needle,
                              const std::function<void(std::string_view line)>& onLine);

}  // namespace tarnwick
