#pragma once
#include <string>
#include <vector>

namespace tarnwick {

struct ProgramRun {
    bool started = false;  // false: the program could not be started at all
    int exitCode = -1;
    std::string error;  // why it could not be started
};

// Starts a program directly (no shell) with the given arguments in a working folder,
// lets it write to our own standard output and error, and waits for it to end.
class ProgramRunner {
public:
    virtual ~ProgramRunner() = default;
    virtual ProgramRun Run(const std::vector<std::string>& argv, const std::string& workFolder) = 0;
    // As Run, with the program's standard output and standard error collected into `out`
    // and `err` instead of shown: for what a program prints that is to be read (gcc's
    // -print-libgcc-file-name) or looked at before the user sees it (ld's errors).
    virtual ProgramRun RunCollected(const std::vector<std::string>& argv, const std::string& workFolder,
                                    std::string& out, std::string& err) = 0;
    // Whether RunCollected may be called from several threads at once. Where a program
    // started meanwhile would inherit another's pipes (Windows' inheritable handles), the
    // pipes' ends would come only with both programs': such a runner says no.
    virtual bool RunsConcurrently() const { return false; }
};

}  // namespace tarnwick
