/*
 * Runs child programs to their end and reports the outcome in a ProgramRun. Both ways of running
 * start the child with posix::Spawn and wait for it with posix::WaitForExit; the collecting one
 * puts two pipes in between and empties them while the child works. A run counts as started only
 * once Spawn has given a process id; before that, a failure leaves the system's reason in the
 * error field.
 */
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/spawn.h"

namespace tarnwick::platform {
namespace {

class PosixProgramRunner final : public ProgramRunner {
public:
    ProgramRun Run(const std::vector<std::string>& argv, const std::string& workFolder) override {
        ProgramRun run;
        const int pid = posix::Spawn(argv, {workFolder, -1, false});
        if (pid < 0) {
            run.error = std::strerror(errno);
            return run;
        }
        run.started = true;
        run.exitCode = posix::WaitForExit(pid);
        return run;
    }

    ProgramRun RunCollected(const std::vector<std::string>& argv, const std::string& workFolder, std::string& out,
                            std::string& err) override {
        ProgramRun run;
        int outPipe[2], errPipe[2];
        if (!posix::MakePipe(outPipe)) {
            run.error = std::strerror(errno);
            return run;
        }
        if (!posix::MakePipe(errPipe)) {
            run.error = std::strerror(errno);
            // The first pipe exists by now and has no other owner to close it.
            close(outPipe[0]);
            close(outPipe[1]);
            return run;
        }
        const int pid = posix::Spawn(argv, {workFolder, -1, false, outPipe[1], errPipe[1]});
        // Kept at once, because the close() calls below may change errno before it is reported.
        const int spawnError = errno;
        // Our copies of the write ends have to go before Drain: a pipe ends only when no write end
        // is open, so Drain would wait for ever on our own.
        close(outPipe[1]);
        close(errPipe[1]);
        // Before WaitForExit, since a child blocked on a full pipe would never exit.
        if (pid >= 0) Drain(outPipe[0], out, errPipe[0], err);
        close(outPipe[0]);
        close(errPipe[0]);
        if (pid < 0) {
            run.error = std::strerror(spawnError);
            return run;
        }
        run.started = true;
        run.exitCode = posix::WaitForExit(pid);
        return run;
    }

    // Every pipe is made close-on-exec and handed to the one child by Spawn.
    bool RunsConcurrently() const override { return true; }

private:
    // Reads both pipes to their ends, whichever has something: a program that fills one
    // pipe while we wait on the other would otherwise wait for ever.
    static void Drain(int outFd, std::string& out, int errFd, std::string& err) {
        pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        std::string* into[2] = {&out, &err};
        // The number of pipes that have not ended yet.
        int open = 2;
        char buffer[4096];
        while (open > 0) {
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            for (int i = 0; i < 2; ++i) {
                // Any event leads to a read, also a bare POLLHUP: the read then returns 0, which
                // marks the end of the pipe.
                if (fds[i].fd < 0 || fds[i].revents == 0) continue;
                const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
                if (got > 0) {
                    // Appended, so what the caller's string already held stays in front. One read
                    // takes at most 4096 bytes before the other pipe gets its turn.
                    into[i]->append(buffer, static_cast<std::size_t>(got));
                } else if (got == 0 || errno != EINTR) {
                    fds[i].fd = -1;  // poll skips it from now on
                    --open;
                }
            }
        }
    }
};

}  // namespace

std::unique_ptr<ProgramRunner> MakeProgramRunner() { return std::make_unique<PosixProgramRunner>(); }

}  // namespace tarnwick::platform
