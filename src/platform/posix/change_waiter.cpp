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

#include "board/board_platform.h"
#include "common/paths.h"
#include "platform/posix/stop_signals.h"

namespace tarnwick {

namespace {

bool StopRequested() { return platform::StopSignals::Caught() != 0; }

#ifdef __linux__
class InotifyChangeWaiter final : public ChangeWaiter {
public:
    // Throws std::runtime_error when the folder cannot be watched.
    explicit InotifyChangeWaiter(const std::string& utf8Path) {
        const std::filesystem::path path = std::filesystem::absolute(PathFromUtf8(utf8Path));
        m_Name = path.filename().string();
        m_Fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_Fd < 0) throw std::runtime_error("inotify");
        constexpr std::uint32_t kEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                                          IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
        if (::inotify_add_watch(m_Fd, path.parent_path().c_str(), kEvents) < 0) {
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
            if ((p[0].revents & POLLIN) != 0 && ReadEvents()) return Wait::Changed;
        }
    }

private:
    // True when one of the events is about the file (or the folder itself went).
    bool ReadEvents() {
        alignas(inotify_event) char buffer[8192];
        bool ours = false;
        for (;;) {
            const ssize_t n = ::read(m_Fd, buffer, sizeof buffer);
            if (n <= 0) return ours;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_Q_OVERFLOW)) != 0) ours = true;
                if (event->len > 0 && m_Name == event->name) ours = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    int m_Fd = -1;
    std::string m_Name;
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
