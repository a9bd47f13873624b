// Waiting for a file to change: inotify on its folder on Linux (a file written elsewhere
// and renamed over it is seen as a MOVED_TO), polling its stamp elsewhere.
#include <poll.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "console/console_platform.h"
#include "common/paths.h"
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
        m_Name = path.filename().string();
        m_Folder = path.parent_path();
        m_Fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_Fd < 0) throw std::runtime_error("inotify");
        if (!Rearm()) {
            ::close(m_Fd);
            throw std::runtime_error("inotify watch");
        }
    }
    ~InotifyChangeWaiter() override { ::close(m_Fd); }

    Wait WaitForChange(int timeoutMs) override {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
        for (;;) {
            if (StopRequested()) return Wait::Stopped;
            int wait = -1;
            if (timeoutMs >= 0) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (left <= 0) return Wait::Quiet;
                wait = static_cast<int>(left);
            }
            pollfd p[2] = {{m_Fd, POLLIN, 0}, {posix::StopSignalFd(), POLLIN, 0}};
            if (::poll(p, 2, wait) < 0 && errno != EINTR) return Wait::Stopped;
            if (p[1].revents != 0 || StopRequested()) return Wait::Stopped;
            if ((p[0].revents & POLLIN) == 0) continue;
            const bool ours = ReadEvents();
            // Whatever came, the folder watched may have to change: gone, or back.
            const std::filesystem::path before = m_Watched;
            if (!Rearm()) return Wait::Stopped;
            if (ours || m_Watched != before) return Wait::Changed;
        }
    }

private:
    // True when one of the events is about the file, or about the folder watched itself.
    bool ReadEvents() {
        alignas(inotify_event) char buffer[8192];
        bool ours = false;
        for (;;) {
            const ssize_t n = ::read(m_Fd, buffer, sizeof buffer);
            if (n <= 0) return ours;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_Q_OVERFLOW)) != 0) {
                    ours = true;
                    if (event->wd == m_Watch) m_Watch = -1;  // the kernel dropped it
                }
                if (event->len > 0 && m_Watched == m_Folder && m_Name == event->name) ours = true;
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
            const std::filesystem::path before = m_Watched;
            if (!WatchDeepestFolder()) return false;
            if (m_Watched == before || m_Watched == m_Folder) return true;
        }
    }
    bool WatchDeepestFolder() {
        std::error_code ec;
        std::filesystem::path target = m_Folder;
        while (!std::filesystem::is_directory(target, ec) && target.has_relative_path()) target = target.parent_path();
        if (m_Watch >= 0 && target == m_Watched) return true;
        // The file's own folder: what happens to the file; one above: folders that come and go.
        const std::uint32_t events = target == m_Folder
                                         ? IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                                               IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF
                                         : IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
        const int watch = ::inotify_add_watch(m_Fd, target.c_str(), events);
        if (watch < 0) return false;
        if (m_Watch >= 0 && m_Watch != watch) ::inotify_rm_watch(m_Fd, m_Watch);
        m_Watch = watch;
        m_Watched = target;
        return true;
    }

    int m_Fd = -1;
    int m_Watch = -1;
    std::string m_Name;
    std::filesystem::path m_Folder;   // the file's
    std::filesystem::path m_Watched;  // the folder watched now: the file's, or one above it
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
