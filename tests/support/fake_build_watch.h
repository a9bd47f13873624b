#pragma once
// A build seen on a virtual clock: SleepMs moves the time on at once. The toolchain runs
// during the given spans of time; the ELF file is complete from `elfAt` on or, for a test
// that ran a real build, as soon as it exists on disk.
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "toolchain/stale_elf_guard.h"

namespace tarnwick::test {

class FakeBuildWatch final : public BuildWatch {
public:
    static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

    std::vector<std::pair<std::uint64_t, std::uint64_t>> running;  // [from, to)
    std::uint64_t elfAt = kNever;
    bool elfOnDisk = false;  // complete once the file exists, whatever `elfAt` says
    std::uint64_t now = 0;
    // What the guard asked about last.
    std::uint32_t askedForProcess = 0;
    std::string askedForElf;

    bool ElfComplete(const std::string& elfPath) override {
        askedForElf = elfPath;
        return elfOnDisk ? std::filesystem::exists(elfPath) : now >= elfAt;
    }
    bool ToolchainRunning(std::uint32_t scriptProcessId) override {
        askedForProcess = scriptProcessId;
        for (const auto& [from, to] : running)
            if (now >= from && now < to) return true;
        return false;
    }
    std::uint64_t NowMs() override { return now; }
    void SleepMs(std::uint32_t ms) override { now += ms; }
};

}  // namespace tarnwick::test
