#include "platform/posix/spawn.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace tarnwick::posix {
namespace {

int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// In the child between fork and exec (async-signal-safe calls only): every descriptor
// from 3 up closes on exec. Descriptors opened by other code (a file stream, another
// thread's pipe) carry no close-on-exec flag of their own.
void CloseOnExecFrom3() {
#if defined(__linux__) && defined(CLOSE_RANGE_CLOEXEC)
    if (close_range(3, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
    rlimit limit{};
    const rlim_t last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                            ? limit.rlim_cur
                            : static_cast<rlim_t>(sysconf(_SC_OPEN_MAX));
    for (rlim_t fd = 3; fd < last; ++fd) {
        const int flags = fcntl(static_cast<int>(fd), F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC)) fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
    }
}

}  // namespace

bool MakePipe(int fds[2]) {
#if defined(__linux__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__)
    return pipe2(fds, O_CLOEXEC) == 0;
#else
    // No pipe2 (macOS): a child forked in between would inherit the ends, but Spawn's
    // children close every descriptor above 2 on exec in any case.
    if (pipe(fds) != 0) return false;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    return true;
#endif
}

int Spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
    if (argv.empty()) {
        errno = EINVAL;
        return -1;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // The child reports a failed chdir or exec through this pipe (closed on a good exec).
    int report[2];
    if (!MakePipe(report)) return -1;
    const pid_t pid = fork();
    if (pid < 0) {
        const int saved = errno;
        close(report[0]);
        close(report[1]);
        errno = saved;
        return -1;
    }
    if (pid == 0) {
        close(report[0]);
        if (options.stdinFd >= 0) dup2(options.stdinFd, 0);
        if (options.quiet) {
            const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
        }
        if (options.stdoutFd >= 0) dup2(options.stdoutFd, 1);
        if (options.stderrFd >= 0) dup2(options.stderrFd, 2);
        CloseOnExecFrom3();
        int err = 0;
        if (!options.workFolder.empty() && chdir(options.workFolder.c_str()) != 0) err = errno;
        if (err == 0) {
            execvp(args[0], args.data());
            err = errno;
        }
        (void)!write(report[1], &err, sizeof err);
        _exit(127);
    }
    close(report[1]);
    int childErr = 0;
    ssize_t got;
    do got = read(report[0], &childErr, sizeof childErr);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got == sizeof childErr) {
        WaitForExit(pid);
        errno = childErr;
        return -1;
    }
    return pid;
}

int WaitForExit(int pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return ExitCodeOf(status);
}

std::optional<int> WaitForExitWithin(int pid, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + limit;
    while (true) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return ExitCodeOf(status);
        if (done < 0 && errno != EINTR) return -1;
        if (Clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace tarnwick::posix
