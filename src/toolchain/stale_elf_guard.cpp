/*
 * Polls until the built file is whole, the toolchain has stayed idle for the settle time, or the
 * limit has passed. Each round looks at the file first, so a complete ELF wins over the other
 * outcomes.
 */
#include "toolchain/stale_elf_guard.h"

namespace tarnwick {

ElfWait WaitForBuiltElf(BuildWatch& watch, const std::string& elfPath, std::uint32_t scriptProcessId,
                        const ElfWaitTimings& timings) {
    const std::uint64_t start = watch.NowMs();
    bool idle = false;
    std::uint64_t idleSince = 0;
    while (true) {
        if (watch.ElfComplete(elfPath)) return ElfWait::Complete;
        const std::uint64_t now = watch.NowMs();
        if (watch.ToolchainRunning(scriptProcessId)) {
            // Any running tool restarts the idle count; only an unbroken idle stretch ends the
            // build.
            idle = false;
        } else if (!idle) {
            idle = true;
            idleSince = now;
        } else if (now - idleSince >= timings.settleMs) {
            // The linker may have finished between the two looks above.
            return watch.ElfComplete(elfPath) ? ElfWait::Complete : ElfWait::BuildEnded;
        }
        if (now - start >= timings.limitMs) return ElfWait::TimedOut;
        watch.SleepMs(timings.pollMs);
    }
}

}  // namespace tarnwick
