// Whole files mapped read-only instead of read: a large file then costs a view of the
// file's pages, where a read first touches every page of a fresh buffer and then copies
// the file into it. While a view exists Windows refuses to truncate the file
// (ERROR_USER_MAPPED_FILE), so the mapped bytes cannot vanish under us; another program
// may still rewrite them in place.
#include <windows.h>

#include <filesystem>
#include <memory>

#include "common/paths.h"
#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace tarnwick::platform {
namespace {

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_ && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return handle_; }
    bool Valid() const { return handle_ && handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

class MappingLoader final : public FileLoader {
public:
    ReadStatus Load(const std::string& pathUtf8, FileBytes& bytes, std::uint64_t maxBytes) const override {
        bytes = FileBytes{};
        // Looked at before it is opened, as ReadWholeFile does: opening a device name
        // such as COM7 opens the port and raises its control lines.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(PathFromUtf8(pathUtf8), ec)) return ReadStatus::CannotOpen;
        const Handle file(CreateFileW(win32::Wide(pathUtf8).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        // A file another program holds open for writing cannot be opened this way: it is
        // read as it would have been without the mapping.
        if (!file.Valid()) return ReadWholeFile(pathUtf8, bytes, maxBytes);
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileType(file.Get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.Get(), &info) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return ReadStatus::CannotOpen;
        const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
        if (size > maxBytes) return ReadStatus::TooLarge;
        if (size < kSmallestMappedFile) return ReadWholeFile(pathUtf8, bytes, maxBytes);

        // The view holds the file by itself: both handles close on return.
        const Handle mapping(CreateFileMappingW(file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
        if (!mapping.Valid()) return ReadWholeFile(pathUtf8, bytes, maxBytes);
        const void* const start = MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0);
        if (!start) return ReadWholeFile(pathUtf8, bytes, maxBytes);
        std::shared_ptr<const void> owner(start, [](const void* at) { UnmapViewOfFile(at); });
        bytes = FileBytes(static_cast<const char*>(start), static_cast<std::size_t>(size), std::move(owner));
        return ReadStatus::Ok;
    }
};

}  // namespace

const FileLoader& MappingFileLoader() {
    static const MappingLoader loader;
    return loader;
}

}  // namespace tarnwick::platform
