/*
 * Checks how long the wait for a freshly linked ELF lasts and how it ends. Each test gives a fake
 * watch the spans in which toolchain programs run and the moment the ELF is complete, calls
 * WaitForBuiltElf, then compares the outcome. The table also bounds the virtual time that passed,
 * so no test really waits.
 */
#include "toolchain/stale_elf_guard.h"

#include <gtest/gtest.h>

#include "fake_build_watch.h"

namespace tarnwick {
namespace {

using test::FakeBuildWatch;
constexpr std::uint64_t kNever = FakeBuildWatch::kNever;

struct GuardCase {
    const char* what;
    // Start and end of each toolchain program in virtual milliseconds; a gap between two spans is
    // a moment with nothing running.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> running;
    std::uint64_t elfAt;
    ElfWait outcome;
    // A failed build ends about 1000 ms after the last program: one that stops at 300 gives 1300
    // to 1500.
    std::uint64_t notBefore;  // virtual time the guard must at least have waited
    std::uint64_t notAfter;   // and at most
};

TEST(WaitForBuiltElf, WaitsForTheLinkerOrTheEndOfTheBuild) {
    const GuardCase cases[] = {
        {"compile and link for 5 s: converted whole", {{0, 3000}, {3002, 5000}}, 4990, ElfWait::Complete, 4990, 5100},
        {"the gap between compiler and linker is not the end",
         {{0, 3000}, {3150, 9000}},
         8800,
         ElfWait::Complete,
         8800,
         8900},
        {"compile error: no ELF, ends soon after the compiler", {{0, 300}}, kNever, ElfWait::BuildEnded, 1300, 1500},
        {"link error: no ELF", {{0, 2000}, {2001, 2500}}, kNever, ElfWait::BuildEnded, 3500, 3700},
        {"ELF already complete when RunBuild returns", {{0, 1500}}, 0, ElfWait::Complete, 0, 0},
        {"nothing of the toolchain ever ran", {}, kNever, ElfWait::BuildEnded, 1000, 1100},
        {"a build that never ends is given up after 60 s", {{0, kNever}}, kNever, ElfWait::TimedOut, 60000, 60100},
    };
    for (const GuardCase& c : cases) {
        FakeBuildWatch watch;
        watch.running = c.running;
        watch.elfAt = c.elfAt;
        EXPECT_EQ(WaitForBuiltElf(watch, "/w/blink.elf", 77), c.outcome) << c.what;
        EXPECT_GE(watch.now, c.notBefore) << c.what;
        EXPECT_LE(watch.now, c.notAfter) << c.what;
        // An ELF complete at time 0 needs no waiting, so that case makes no demand on the process
        // asked about.
        if (c.outcome != ElfWait::Complete || c.notAfter > 0) {
            EXPECT_EQ(watch.askedForProcess, 77u) << c.what;
        }
        EXPECT_EQ(watch.askedForElf, "/w/blink.elf") << c.what;
    }
}

TEST(WaitForBuiltElf, AnElfFinishedDuringTheSettlingTimeCounts) {
    // The linker ends at 2000 and its file counts as complete only at 2950, while the
    // guard already sees an idle toolchain.
    FakeBuildWatch watch;
    watch.running = {{0, 2000}};
    // Within the 1000 ms of quiet after 2000, so the wait must still look for the file until 3000.
    watch.elfAt = 2950;
    EXPECT_EQ(WaitForBuiltElf(watch, "a.elf", 1), ElfWait::Complete);
}

}  // namespace
}  // namespace tarnwick
