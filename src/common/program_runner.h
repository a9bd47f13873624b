#pragma once
#include <string>
#include <vector>

namespace tarnwick {

struct ProgramRun {
    bool started = false;  // false: the program could not be started at all
    int exitCode = -1;
    std::string error;     // why it could not be started
};

// Starts a program directly (no shell) with the given arguments in a working folder,
// lets it write to our own standard output and error, and waits for it to end.
class ProgramRunner {
public:
    virtual ~ProgramRunner() = default;
    virtual ProgramRun Run(const std::vector<std::string>& argv, const std::string& workFolder) = 0;
};

}  // namespace tarnwick
