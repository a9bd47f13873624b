// Waiting for a file to change: inotify on its folder on Linux (a file written elsewhere
// and renamed over it is seen as a MOVED_TO), polling its stamp elsewhere.
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>

#include "common/paths.h"
#include "console/console_platform.h"
#include "platform/posix/stop_signals.h"

namespace tarnwick {

namespace {

bool StopRequested() { return platform::StopSignals::Caught() != 0; }

#ifdef __linux__
// Watches the file's folder, or, while that folder is gone (a checkout or a stash can remove
// and make it again), the nearest folder above it that exists, moving back down as the
// folders come back: the watch never goes deaf.
class InotifyChangeWaiter final : public ChangeWaiter {
public:
    // Throws std::runtime_error when no folder can be watched.
    explicit InotifyChangeWaiter(const std::string& utf8Path) {
        const std::filesystem::path path = std::filesystem::absolute(PathFromUtf8(utf8Path)).lexically_normal();
        path_ = utf8Path;
        name_ = path.filename().string();
        folder_ = path.parent_path();
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) throw std::runtime_error("inotify");
        if (!Rearm()) {
            ::close(fd_);
            throw std::runtime_error("inotify watch");
        }
    }
    ~InotifyChangeWaiter() override { ::close(fd_); }

    Wait WaitForChange(int timeoutMs) override {
        if (polling_) return polling_->WaitForChange(timeoutMs);
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
        // A folder removed while a process still has it open (the watch's own working
        // folder) sends no event when it goes: looked at before each wait, so that the
        // watch moves on from it, and a folder made again in its place is a change.
        {
            const std::filesystem::path before = watched_;
            const FolderId beforeId = watchedId_;
            if (!Rearm()) return PollFromNowOn();
            if (watched_ != before || !(watchedId_ == beforeId)) return Wait::Changed;
        }
        for (;;) {
            if (StopRequested()) return Wait::Stopped;
            int wait = -1;
            if (timeoutMs >= 0) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (left <= 0) return Wait::Quiet;
                wait = static_cast<int>(left);
            }
            pollfd p[2] = {{fd_, POLLIN, 0}, {posix::StopSignalFd(), POLLIN, 0}};
            if (::poll(p, 2, wait) < 0 && errno != EINTR) return Wait::Stopped;
            if (p[1].revents != 0 || StopRequested()) return Wait::Stopped;
            if ((p[0].revents & POLLIN) == 0) continue;
            const bool ours = ReadEvents();
            // Whatever came, the folder watched may have to change: gone, or back.
            const std::filesystem::path before = watched_;
            if (!Rearm()) return PollFromNowOn();
            if (ours || watched_ != before) return Wait::Changed;
        }
    }

private:
    // No folder can be watched any more (out of watches, say): the file's stamp is looked at
    // now and then instead, so that the watch goes on. A change is assumed, once, for what
    // may have happened meanwhile.
    Wait PollFromNowOn() {
        polling_ = std::make_unique<PollingChangeWaiter>(path_, StopRequested);
        return Wait::Changed;
    }

    // True when one of the events is about the file, or about the folder watched itself.
    bool ReadEvents() {
        alignas(inotify_event) char buffer[8192];
        bool ours = false;
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) return ours;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_Q_OVERFLOW)) != 0) {
                    ours = true;
                    if (event->wd == watch_) watch_ = -1;  // the kernel dropped it
                }
                if (event->len > 0 && watched_ == folder_ && name_ == event->name) ours = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    // Watches the file's folder when it is there, else the nearest folder above it that
    // is. False when not even that can be watched.
    // A folder made after the look and before the watch would go unseen: looked at again
    // until the folder watched is the deepest that exists.
    bool Rearm() {
        for (;;) {
            const std::filesystem::path before = watched_;
            if (!WatchDeepestFolder()) return false;
            if (watched_ == before || watched_ == folder_) return true;
        }
    }
    bool WatchDeepestFolder() {
        // A folder can go between the look and the watch (a checkout removing a tree):
        // looked for again, a few times, before giving up.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const int result = TryWatchDeepestFolder();
            if (result == 0) return true;
            if (result != ENOENT && result != ENOTDIR) return false;
        }
        return false;
    }
    // 0, or the errno of inotify_add_watch.
    int TryWatchDeepestFolder() {
        std::error_code ec;
        std::filesystem::path target = folder_;
        while (!std::filesystem::is_directory(target, ec) && target.has_relative_path()) target = target.parent_path();
        // The same name may now be another folder: the one watched was removed and made again.
        const FolderId id = IdOf(target);
        if (watch_ >= 0 && target == watched_ && id == watchedId_) return 0;
        // The file's own folder: what happens to the file; one above: folders that come and go.
        const std::uint32_t events = target == folder_
                                         ? IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                                               IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF
                                         : IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
        const int watch = ::inotify_add_watch(fd_, target.c_str(), events);
        if (watch < 0) return errno;
        if (watch_ >= 0 && watch_ != watch) ::inotify_rm_watch(fd_, watch_);
        watch_ = watch;
        watched_ = target;
        watchedId_ = id;
        return 0;
    }

    struct FolderId {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const FolderId&) const = default;
    };
    static FolderId IdOf(const std::filesystem::path& folder) {
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0) return {};
        return {info.st_dev, info.st_ino};
    }

    int fd_ = -1;
    int watch_ = -1;
    std::string path_;                              // as given
    std::unique_ptr<PollingChangeWaiter> polling_;  // once no folder can be watched
    std::string name_;
    std::filesystem::path folder_;   // the file's
    std::filesystem::path watched_;  // the folder watched now: the file's, or one above it
    FolderId watchedId_;             // which folder that name was when the watch began
};
#endif

}  // namespace

namespace platform {

std::unique_ptr<ChangeWaiter> MakeChangeWaiter(const std::string& utf8Path) {
#ifdef __linux__
    try {
        return std::make_unique<InotifyChangeWaiter>(utf8Path);
    } catch (const std::runtime_error&) {
        // Out of watches (a limit of the system): looking at the file now and then works too.
    }
#endif
    return std::make_unique<PollingChangeWaiter>(utf8Path, StopRequested);
}

}  // namespace platform

}  // namespace tarnwick
