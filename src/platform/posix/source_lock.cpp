// One build of a source at a time: flock on a file of ours in the temporary folder.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/platform.h"

namespace tarnwick::platform {
namespace {

class FlockedFile final : public SourceLock {
public:
    explicit FlockedFile(int fd) : fd_(fd) {}
    ~FlockedFile() override { ::close(fd_); }  // closing lets the lock go
    FlockedFile(const FlockedFile&) = delete;
    FlockedFile& operator=(const FlockedFile&) = delete;

private:
    int fd_;
};

}  // namespace

std::unique_ptr<SourceLock> LockSource(const std::string& sourcePathUtf8, const std::function<void()>& waiting) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) return nullptr;
    // The user's id in the name: another user's file of the same name (the temporary folder
    // is shared) is not ours to lock, nor to follow if it is a link.
    const std::string path = (folder / (std::to_string(::getuid()) + "-" + SourceLockName(sourcePathUtf8))).string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            ::close(fd);
            return nullptr;
        }
        if (waiting) waiting();
        int taken;
        while ((taken = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {}
        if (taken != 0) {
            ::close(fd);
            return nullptr;
        }
    }
    return std::make_unique<FlockedFile>(fd);
}

}  // namespace tarnwick::platform
