// The desktop clipboard through whichever of wl-copy, xclip or xsel is installed.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/posix/spawn.h"

namespace tarnwick::platform {
namespace {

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

class PosixClipboard final : public Clipboard {
public:
    void SetText(const std::string& text) override {
        const std::vector<std::string> command = ClipboardCommand();
        if (command.empty()) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        // The helper stays behind to serve the selection: it gets no share of our output.
        const int pid = posix::Spawn(command, {"", fds[0], true});
        close(fds[0]);
        if (pid < 0) {
            close(fds[1]);
            return;
        }
        void (*previous)(int) = signal(SIGPIPE, SIG_IGN);
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        close(fds[1]);
        signal(SIGPIPE, previous);
        posix::WaitForExit(pid);
    }
};

}  // namespace

std::unique_ptr<Clipboard> MakeClipboard() { return std::make_unique<PosixClipboard>(); }

}  // namespace tarnwick::platform
