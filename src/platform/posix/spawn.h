#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::posix {

struct SpawnOptions {
    std::string workFolder;  // "" keeps ours
    int stdinFd = -1;        // -1 keeps ours
    bool quiet = false;      // standard output and error to /dev/null
    int stdoutFd = -1;       // -1 keeps ours (or /dev/null when quiet)
    int stderrFd = -1;       // likewise
};

// fork + execvp without a shell; returns the child's pid, or -1 with errno set. The child
// inherits standard input, output and error (as the options say) and no other descriptor
// of ours, whether or not it was opened close-on-exec: a helper that outlives us (a
// clipboard server) must not hold a pipe or file of ours open.
int Spawn(const std::vector<std::string>& argv, const SpawnOptions& options);
// Waits for the child; the exit code, or 128 + signal number.
int WaitForExit(int pid);
// Waits at most `limit` for the child; its exit code as WaitForExit gives it, or nothing
// when it is still running (it is then left to run).
std::optional<int> WaitForExitWithin(int pid, std::chrono::milliseconds limit);

// pipe(), with both ends close-on-exec from the start. False with errno set.
bool MakePipe(int fds[2]);

}  // namespace tarnwick::posix
