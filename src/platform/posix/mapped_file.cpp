// Whole files mapped read-only instead of read: a large file then costs a few page-table
// entries filled at once, where a read first touches every page of a fresh buffer and
// then copies the file into it.
//
// The one hazard of a mapping: when another program truncates the file while it is
// mapped, touching a page past the new end raises SIGBUS. We map only the linked ELF
// file, which the build has finished writing, and only for the length of one conversion;
// a file that changes under us then is a fault of the build, not something to recover.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "platform/platform.h"

namespace tarnwick::platform {
namespace {

#ifdef MAP_POPULATE
constexpr int kPopulate = MAP_POPULATE;  // the page-table entries filled in one go, not on each first touch
#else
constexpr int kPopulate = 0;
#endif

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

class MappingLoader final : public FileLoader {
public:
    ReadStatus Load(const std::string& pathUtf8, FileBytes& bytes, std::uint64_t maxBytes) const override {
        bytes = FileBytes{};
        // Looked at before it is opened: opening a serial device raises its control
        // lines, and opening a pipe waits for a writer.
        struct stat st {};
        if (::stat(pathUtf8.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return ReadStatus::CannotOpen;
        const Descriptor fd(::open(pathUtf8.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
            return ReadStatus::CannotOpen;
        const auto size = static_cast<std::uint64_t>(st.st_size);
        if (size > maxBytes) return ReadStatus::TooLarge;
        if (size < kSmallestMappedFile) return ReadWholeFile(pathUtf8, bytes, maxBytes);

        const auto length = static_cast<std::size_t>(size);
        void* const start = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | kPopulate, fd.Get(), 0);
        if (start == MAP_FAILED) return ReadWholeFile(pathUtf8, bytes, maxBytes);
        // The mapping holds the file open by itself; the descriptor closes on return.
        std::shared_ptr<const void> owner(start, [length](const void* at) { ::munmap(const_cast<void*>(at), length); });
        bytes = FileBytes(static_cast<const char*>(start), length, std::move(owner));
        return ReadStatus::Ok;
    }
};

}  // namespace

const FileLoader& MappingFileLoader() {
    static const MappingLoader loader;
    return loader;
}

}  // namespace tarnwick::platform
