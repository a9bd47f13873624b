#pragma once
#include <cstdint>
#include <string>

namespace tarnwick {

// What the stale-ELF guard needs to see of a build that runs on after RunBuild returned.
// Windows: the ELF opens without sharing (the linker no longer writes it); the compiler
// or linker processes descend from the script's interpreter; Sleep and GetTickCount64.
class BuildWatch {
public:
    virtual ~BuildWatch() = default;
    // True when the ELF file exists and is complete: the linker has finished writing it.
    virtual bool ElfComplete(const std::string& elfPath) = 0;
    // True while a compiler or linker started by the script with this process id runs.
    virtual bool ToolchainRunning(std::uint32_t scriptProcessId) = 0;
    // A steady millisecond clock and a pause on it.
    virtual std::uint64_t NowMs() = 0;
    virtual void SleepMs(std::uint32_t milliseconds) = 0;
};

struct ElfWaitTimings {
    std::uint32_t limitMs = 60000;  // never wait longer than this in all
    std::uint32_t pollMs = 100;     // between looks
    // The toolchain must be seen idle this long before the build counts as ended: between
    // the compiler's end and the linker's start no toolchain program runs for a moment.
    std::uint32_t settleMs = 1000;
};

enum class ElfWait {
    Complete,    // the ELF file is there and whole
    BuildEnded,  // no compiler or linker runs any more and no complete ELF came (failed build)
    TimedOut,    // the limit passed first
};

// Waits until the ELF file is complete or the build has stopped, whichever comes first,
// at most timings.limitMs. Only then may the conversion read the file: a failed build
// then reports a missing file at once instead of converting old code, and a build that
// takes longer than RunBuild's 2 seconds is still converted whole.
ElfWait WaitForBuiltElf(BuildWatch& watch, const std::string& elfPath, std::uint32_t scriptProcessId,
                        const ElfWaitTimings& timings = {});

}  // namespace tarnwick
