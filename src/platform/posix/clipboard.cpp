// The desktop clipboard through whichever of wl-copy, xclip or xsel is installed.
//
// Each helper reads the text to the end of its input and then forks a process that serves
// the selection until another program takes it over. So the helper gets the read end of a
// pipe of its own as standard input and nothing else of ours (a server that held the write
// end would never see the end of its input), and we wait for it a bounded time only: a
// helper that hangs costs the clipboard copy, never the command.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "platform/platform.h"
#include "platform/posix/spawn.h"

namespace tarnwick::platform {
namespace {

using Clock = std::chrono::steady_clock;
// Writing the text and the helper's own end, together.
constexpr std::chrono::seconds kHelperLimit{2};

std::vector<std::string> ClipboardCommand() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    if (wayland && *wayland && !FindOnPath("wl-copy").empty()) return {"wl-copy"};
    if (x11 && *x11) {
        if (!FindOnPath("xclip").empty()) return {"xclip", "-selection", "clipboard", "-in"};
        if (!FindOnPath("xsel").empty()) return {"xsel", "--clipboard", "--input"};
    }
    return {};
}

std::chrono::milliseconds Left(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

enum class Feed { Done, Refused, TimedOut };

// Writes all of text into the non-blocking pipe `fd` before the deadline. Refused: the
// helper closed its end (it ended early, say without a display).
Feed FeedText(int fd, const std::string& text, Clock::time_point deadline) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Feed::Refused;
        pollfd p{fd, POLLOUT, 0};
        const auto left = Left(deadline);
        if (left.count() == 0) return Feed::TimedOut;
        if (poll(&p, 1, static_cast<int>(left.count())) == 0) return Feed::TimedOut;
    }
    return Feed::Done;
}

class PosixClipboard final : public Clipboard {
public:
    explicit PosixClipboard(ClipboardWarning warn) : warn_(std::move(warn)) {}

    bool TakesText() const override { return !Command().empty(); }

    void SetText(const std::string& text) override {
        const std::vector<std::string>& command = Command();
        if (command.empty()) return;
        int fds[2];
        if (!posix::MakePipe(fds)) return;
        const Clock::time_point deadline = Clock::now() + kHelperLimit;
        // The helper stays behind to serve the selection: it gets no share of our output.
        const int pid = posix::Spawn(command, {"", fds[0], true});
        close(fds[0]);
        if (pid < 0) {
            close(fds[1]);
            return;
        }
        fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
        void (*previous)(int) = signal(SIGPIPE, SIG_IGN);
        const Feed fed = FeedText(fds[1], text, deadline);
        close(fds[1]);
        signal(SIGPIPE, previous);
        // A helper still running is left to finish (or not) on its own.
        const bool ended = posix::WaitForExitWithin(pid, Left(deadline)).has_value();
        if ((fed == Feed::TimedOut || !ended) && warn_)
            warn_("warning: the clipboard helper " + command.front() + " did not finish within " +
                  std::to_string(kHelperLimit.count()) +
                  " seconds: going on without it, the text may not be "
                  "on the clipboard");
    }

private:
    // The helper is looked for on PATH once per clipboard (one conversion), not once for
    // asking and again for copying.
    const std::vector<std::string>& Command() const {
        if (!command_) command_ = ClipboardCommand();
        return *command_;
    }

    ClipboardWarning warn_;
    mutable std::optional<std::vector<std::string>> command_;
};

}  // namespace

std::unique_ptr<Clipboard> MakeClipboard(ClipboardWarning warn) {
    return std::make_unique<PosixClipboard>(std::move(warn));
}

}  // namespace tarnwick::platform
