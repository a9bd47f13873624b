#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tarnwick {

enum class ReadStatus { Ok, CannotOpen, TooLarge };

// The bytes of a whole file: `data` and `size` view them, `owner` keeps them alive. The
// owner is a buffer of ours or a mapping of the file, unmapped when the owner goes;
// the view stays where it is while the owner moves, so views taken from it (spans of an
// ElfImage) stay valid. There is no byte past the end: a mapping has none to spare.
// Move-only; a FileBytes moved from is empty, so that no view outlives its owner.
struct FileBytes {
    const char* data = nullptr;
    std::size_t size = 0;
    std::shared_ptr<const void> owner;

    FileBytes() = default;
    FileBytes(const char* data, std::size_t size, std::shared_ptr<const void> owner);
    FileBytes(FileBytes&& other) noexcept;
    FileBytes& operator=(FileBytes&& other) noexcept;

    std::string_view View() const { return {data, size}; }
    // Replaces the bytes by a buffer of ours of `count` bytes, not cleared, and returns it
    // for the caller to fill.
    char* Allocate(std::size_t count);
};

// Reads the whole file at `pathUtf8` with a single read where the system allows it (the
// size is taken first). A file of more than `maxBytes` bytes is not read. Anything that
// is not a readable file of known size (a folder, a device, a pipe) counts as CannotOpen.
ReadStatus ReadWholeFile(const std::string& pathUtf8, FileBytes& bytes, std::uint64_t maxBytes = UINT64_MAX);

// Why the file at `pathUtf8` cannot be read, in the system's words ("No such file or
// directory"), for a message that names the file.
std::string WhyCannotRead(const std::string& pathUtf8);

// How a whole input file comes into memory. ReadingFileLoader() reads it (portable);
// the platform's loader maps it where that is worth it.
class FileLoader {
public:
    virtual ~FileLoader() = default;
    // As ReadWholeFile: `bytes` is emptied first; a file of more than `maxBytes` bytes is
    // TooLarge and nothing of it is read or mapped; anything but a regular file is CannotOpen.
    virtual ReadStatus Load(const std::string& pathUtf8, FileBytes& bytes, std::uint64_t maxBytes) const = 0;
};
const FileLoader& ReadingFileLoader();  // ReadWholeFile behind the interface

// Hands each line of the file that holds `needle` to `onLine`, with its line feed (the
// last line may have none), reading the file once in large pieces: for a file that is
// searched and not kept, such as a C source. Lines without it cost one search over
// their bytes. A line is valid only during its call.
ReadStatus ForEachLineHolding(const std::string& pathUtf8, std::string_view needle,
                              const std::function<void(std::string_view line)>& onLine);

}  // namespace tarnwick
