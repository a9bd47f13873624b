// The local console on POSIX: the terminal on standard input in raw mode, poll() on it,
// a wake-up pipe and the stop signals' pipe.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "console/console_platform.h"
#include "platform/posix/stop_signals.h"

namespace tarnwick {

namespace {

// Between construction and destruction the terminal is raw if keys are taken. ReadKeys sleeps
// until a key, a stop signal or a byte from Interrupt arrives; the last two both come back as
// Interrupted, and StopSignal tells them apart.
class PosixLocalConsole final : public LocalConsole {
public:
    explicit PosixLocalConsole(bool takeKeys) : takeKeys_(takeKeys) {
        if (::pipe(wake_) != 0) throw std::runtime_error(std::string("no wake-up pipe: ") + std::strerror(errno));
        for (int fd : wake_) {
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            ::fcntl(fd, F_SETFL, O_NONBLOCK);
        }
        // Without keys the terminal is neither changed nor restored, and ReadKeys waits on the two
        // pipes alone.
        if (!takeKeys_) return;
        if (::tcgetattr(0, &saved_) != 0) {
            // The reason is copied first, since the close() calls may overwrite errno. A
            // constructor that throws gets no destructor call, so the pipe has to be closed here.
            const std::string why = std::strerror(errno);
            CloseWake();
            throw std::runtime_error("standard input is no terminal: " + why);
        }
        termios raw = saved_;
        // Every key as it is typed, nothing echoed, no signals from keys (Ctrl-C goes to
        // the board, where it stops a program); output untouched.
        raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
        raw.c_oflag &= ~OPOST;
        raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        // read() returns as soon as there is one byte, with no timer.
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        // Registered before the switch, so that the terminal is never raw while its old settings
        // are still unregistered.
        posix::SetTerminalToRestore(0, &saved_);
        if (::tcsetattr(0, TCSANOW, &raw) != 0) {
            const std::string why = std::strerror(errno);
            posix::SetTerminalToRestore(-1, nullptr);
            CloseWake();
            throw std::runtime_error("the terminal cannot be set to raw mode: " + why);
        }
    }

    ~PosixLocalConsole() override {
        if (takeKeys_) {
            posix::SetTerminalToRestore(-1, nullptr);
            ::tcsetattr(0, TCSANOW, &saved_);
        }
        CloseWake();
    }

    Read ReadKeys(std::string& keys) override {
        for (;;) {
            // poll() skips a negative descriptor, which is how the third entry drops out when no
            // keys are taken.
            pollfd p[3] = {{wake_[0], POLLIN, 0}, {posix::StopSignalFd(), POLLIN, 0}, {takeKeys_ ? 0 : -1, POLLIN, 0}};
            if (platform::StopSignals::Caught() != 0) return Read::Interrupted;
            if (::poll(p, 3, -1) < 0) {
                if (errno == EINTR) continue;
                return Read::Closed;
            }
            if ((p[0].revents & POLLIN) != 0) {
                char drain[64];
                // The pipe does not block, so the loop ends once it is empty; a blocking one would
                // hang here. Several Interrupt calls made before this point end only one ReadKeys.
                while (::read(wake_[0], drain, sizeof drain) > 0) {}
                return Read::Interrupted;
            }
            if (p[1].revents != 0) return Read::Interrupted;
            if ((p[2].revents & POLLIN) != 0) {
                char buffer[256];
                const ssize_t n = ::read(0, buffer, sizeof buffer);
                if (n > 0) {
                    // Replaces what the caller's string held. The other results leave it as it
                    // was.
                    keys.assign(buffer, static_cast<std::size_t>(n));
                    return Read::Keys;
                }
                if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                return Read::Closed;
            }
            // Looked at after POLLIN, so input still waiting when the terminal hangs up is
            // delivered first.
            if ((p[2].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return Read::Closed;
        }
    }

    bool Show(std::string_view bytes) override {
        while (!bytes.empty()) {
            const ssize_t n = ::write(1, bytes.data(), bytes.size());
            if (n > 0) {
                // write() may take only a part; the rest goes out on the next turn.
                bytes.remove_prefix(static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EAGAIN) {
                // Standard output may be non-blocking: wait up to 100 ms for room, then try again,
                // for as long as it takes.
                pollfd p{1, POLLOUT, 0};
                ::poll(&p, 1, 100);
            } else if (!(n < 0 && errno == EINTR)) {
                return false;
            }
        }
        return true;
    }

    void Interrupt() override {
        const char byte = 1;
        // The result does not matter: if the pipe is full, the bytes in it already wake the
        // reader.
        [[maybe_unused]] const ssize_t ignored = ::write(wake_[1], &byte, 1);
    }

    int StopSignal() const override { return platform::StopSignals::Caught(); }

private:
    void CloseWake() {
        for (int& fd : wake_) {
            if (fd >= 0) ::close(fd);
            // The -1 makes a second call do nothing, and keeps a number that may since belong to
            // another file from being closed.
            fd = -1;
        }
    }

    bool takeKeys_;
    // Its address is handed to SetTerminalToRestore, so the object must stay in place while that
    // is set.
    termios saved_{};
    int wake_[2] = {-1, -1};
};

}  // namespace

namespace platform {

std::unique_ptr<LocalConsole> MakeLocalConsole(bool takeKeys) { return std::make_unique<PosixLocalConsole>(takeKeys); }

}  // namespace platform

}  // namespace tarnwick
