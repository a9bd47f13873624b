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
};

}  // namespace

std::unique_ptr<ProgramRunner> MakeProgramRunner() { return std::make_unique<PosixProgramRunner>(); }

}  // namespace tarnwick::platform
