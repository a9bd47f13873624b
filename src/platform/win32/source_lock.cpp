// One build of a source at a time: LockFileEx on a file of ours in the user's temporary folder.
#include <windows.h>

#include <filesystem>

#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace tarnwick::platform {
namespace {

// Owns the open file and with it the lock. It cannot be copied, as two owners would close the same
// handle.
class LockedFile final : public SourceLock {
public:
    explicit LockedFile(HANDLE file) : file_(file) {}
    ~LockedFile() override { ::CloseHandle(file_); }  // closing lets the lock go
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

private:
    HANDLE file_;
};

}  // namespace

// Returns nullptr when the lock cannot be had for a reason other than another holder; `waiting` is
// called at most once, just before the call blocks.
std::unique_ptr<SourceLock> LockSource(const std::string& sourcePathUtf8, const std::function<void()>& waiting) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) return nullptr;
    const std::wstring path = (folder / win32::Wide(SourceLockName(sourcePathUtf8))).wstring();
    // Sharing lets other builds open the same file and meet at the lock, not fail at the open.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    OVERLAPPED whole{};
    // Tried without blocking first, to learn whether someone holds it. The lock is one byte at
    // offset 0, which may lie past the end of an empty file.
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
        if (::GetLastError() != ERROR_LOCK_VIOLATION) {
            ::CloseHandle(file);
            return nullptr;
        }
        if (waiting) waiting();
        OVERLAPPED again{};
        if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &again)) {
            ::CloseHandle(file);
            return nullptr;
        }
    }
    return std::make_unique<LockedFile>(file);
}

}  // namespace tarnwick::platform
