#pragma once
#include <string>
#include <vector>

namespace tarnwick::posix {

struct SpawnOptions {
    std::string workFolder;    // "" keeps ours
    int stdinFd = -1;          // -1 keeps ours
    bool quiet = false;        // standard output and error to /dev/null
};

// fork + execvp without a shell; returns the child's pid, or -1 with errno set.
int Spawn(const std::vector<std::string>& argv, const SpawnOptions& options);
// Waits for the child; the exit code, or 128 + signal number.
int WaitForExit(int pid);

}  // namespace tarnwick::posix
