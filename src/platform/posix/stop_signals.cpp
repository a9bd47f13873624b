// Stop signals that wake waits instead of ending the program: a self-pipe written by the
// handler, which also puts a raw terminal back (tcsetattr may be called in a handler).
#include "platform/posix/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "console/console_platform.h"

namespace tarnwick {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t g_Caught = 0;
int g_Pipe[2] = {-1, -1};
termios g_Terminal{};
volatile std::sig_atomic_t g_TerminalFd = -1;
struct sigaction g_Previous[3];
struct sigaction g_PreviousPipe;

extern "C" void OnStopSignal(int signal) {
    const int saved = errno;
    if (g_TerminalFd >= 0) ::tcsetattr(g_TerminalFd, TCSANOW, &g_Terminal);
    if (g_Caught != 0) {
        // The second: what the signal does by default, now (it is delivered when the handler returns).
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        errno = saved;
        return;
    }
    g_Caught = signal;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(g_Pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

namespace posix {

int StopSignalFd() { return g_Pipe[0]; }

void SetTerminalToRestore(int fd, const termios* settings) {
    g_TerminalFd = -1;  // the handler never sees half-copied settings
    if (fd < 0 || !settings) return;
    g_Terminal = *settings;
    g_TerminalFd = fd;
}

}  // namespace posix

namespace platform {

StopSignals::StopSignals() {
    g_Caught = 0;
    if (::pipe(g_Pipe) != 0) g_Pipe[0] = g_Pipe[1] = -1;
    for (int fd : g_Pipe) {
        if (fd < 0) continue;
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) sigaddset(&action.sa_mask, s);
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &action, &g_Previous[i]);
    // Output to a reader that went away is an error to report, not the end of the program.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &g_PreviousPipe);
}

StopSignals::~StopSignals() {
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &g_Previous[i], nullptr);
    ::sigaction(SIGPIPE, &g_PreviousPipe, nullptr);
    for (int& fd : g_Pipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

int StopSignals::Caught() { return g_Caught; }

void StopSignals::Reraise() {
    const int signal = g_Caught;
    if (signal == 0) return;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

bool StandardInputIsTerminal() { return ::isatty(0) != 0; }
bool StandardOutputIsTerminal() { return ::isatty(1) != 0; }

}  // namespace platform

}  // namespace tarnwick
