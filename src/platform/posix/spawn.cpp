#include "platform/posix/spawn.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarnwick::posix {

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
    if (pipe(report) != 0) return -1;
    fcntl(report[0], F_SETFD, FD_CLOEXEC);
    fcntl(report[1], F_SETFD, FD_CLOEXEC);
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
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
        }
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
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace tarnwick::posix
