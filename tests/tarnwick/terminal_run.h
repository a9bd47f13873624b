#pragma once
// tarnwick run in a pseudo-terminal of the test's own, as a user at a terminal runs it:
// what it shows, keys typed, signals, and the terminal's settings afterwards.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "rig.h"
#include "support.h"

namespace tarnwick::test {

// tarnwick with a pseudo-terminal as its controlling terminal, standard input, output
// and error. The test keeps the terminal's own end open too, to read its settings.
class TerminalRun {
public:
    TerminalRun(const std::string& folder, const std::vector<std::string>& args) {
        if (::openpty(&master_, &terminal_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        ::fcntl(terminal_, F_SETFD, FD_CLOEXEC);
        ::tcgetattr(terminal_, &before);
        std::vector<std::string> argvText = {test::TarnwickBinary()};
        argvText.insert(argvText.end(), args.begin(), args.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            ::ioctl(terminal_, TIOCSCTTY, 0);
            for (int fd = 0; fd < 3; ++fd) ::dup2(terminal_, fd);
            if (::chdir(folder.c_str()) != 0) ::_exit(127);
            std::vector<char*> argv;
            for (auto& a : argvText) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~TerminalRun() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(master_);
        ::close(terminal_);
    }

    // What tarnwick wrote to the terminal so far.
    const std::string& Screen() {
        char buffer[4096];
        pollfd p{master_, POLLIN, 0};
        while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            screen_.append(buffer, static_cast<std::size_t>(n));
        }
        return screen_;
    }
    bool WaitForScreen(const std::string& fragment, int timeoutMs = 10000) {
        return rig::WaitUntil([&] { return Screen().find(fragment) != std::string::npos; }, timeoutMs);
    }
    void Type(const std::string& keys) {
        ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    termios Settings() const {
        termios t{};
        ::tcgetattr(terminal_, &t);
        return t;
    }
    bool IsRaw() const {
        const termios t = Settings();
        return (t.c_lflag & (ICANON | ECHO | ISIG)) == 0;
    }
    void Signal(int signal) { ::kill(pid_, signal); }
    // The exit status, or 128 + the signal that ended it; -1 when it did not end in time.
    int Wait(int timeoutMs = 10000) {
        int status = 0;
        const bool ended = rig::WaitUntil(
            [&] {
                Screen();
                return ::waitpid(pid_, &status, WNOHANG) == pid_;
            },
            timeoutMs);
        if (!ended) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    termios before{};

private:
    int master_ = -1, terminal_ = -1;
    pid_t pid_ = -1;
    std::string screen_;
};

}  // namespace tarnwick::test
