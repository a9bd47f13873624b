// How fast tarnwick run executes a CSUB against the engine's own limit: the same words at
// the same address run by Unicorn with no hooks at all, side by side in one process. Also
// the exact run (every instruction and every access checked: what --timing, and a run that
// ends in a fault, take).
//
// For each board and each loop: the median of several runs of each, and the ratios
// fast/bare and exact/bare. The goal for the fast run is at most 1.5 on a plain loop.
//   emulator_speed_bench [ITERATIONS] [REPEATS]
#include <unicorn/unicorn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/board.h"
#include "csub/bas_blocks.h"
#include "emu/csub_emulator.h"
#include "support.h"

namespace {

using tarnwick::BoardById;
using tarnwick::BoardId;
namespace emu = tarnwick::emu;

struct Loop {
    const char* name;
    const char* source;
};

// A plain loop of arithmetic, one that works on an array on the stack (stores: the
// engine's slow path on every write), and one that calls a function.
const Loop kLoops[] = {
    {"arithmetic",
     "long long main(long long *n) {\n"
     "    unsigned h = 2166136261u;\n"
     "    for (long long i = 0; i < *n; i++) h = (h ^ (unsigned)i) * 16777619u;\n"
     "    return h;\n"
     "}\n"},
    {"array on the stack",
     "long long main(long long *n) {\n"
     "    int a[64];\n"
     "    for (int i = 0; i < 64; i++) a[i] = i;\n"
     "    long long s = 0;\n"
     "    for (long long k = 0; k < *n / 64; k++)\n"
     "        for (int i = 1; i < 64; i++) { a[i] += a[i - 1]; s += a[i]; }\n"
     "    return s;\n"
     "}\n"},
    {"calls",
     "static int step(int x) { return x * 3 + 1; }\n"
     "long long main(long long *n) {\n"
     "    int x = 0;\n"
     "    for (long long i = 0; i < *n; i++) x = step(x) ^ (int)i;\n"
     "    return x;\n"
     "}\n"},
};

int CpuModel(BoardId board) {
    switch (board) {
        case BoardId::PicoMite: return UC_CPU_ARM_CORTEX_M0;
        case BoardId::PicoMiteRp2350: return UC_CPU_ARM_CORTEX_M33;
        case BoardId::Cmm2: break;
    }
    return UC_CPU_ARM_MAX;
}

// The CSUB's words at the load address, the argument and the stack where tarnwick run has
// them, nothing hooked.
double BareSeconds(const tarnwick::CsubBlock& block, BoardId board, long long n, std::uint32_t load) {
    uc_engine* uc = nullptr;
    if (uc_open(UC_ARCH_ARM, UC_MODE_THUMB, &uc) != UC_ERR_OK) std::exit(1);
    uc_ctl_set_cpu_model(uc, CpuModel(board));
    const std::uint32_t codePages = (block.words.size() * 4 + 16 + 0xFFF) & ~0xFFFu;
    uc_mem_map(uc, load, codePages, UC_PROT_ALL);
    uc_mem_map(uc, emu::kStackBottom, emu::kStackSize, UC_PROT_ALL);
    uc_mem_map(uc, emu::kArgumentArea, 0x1000, UC_PROT_ALL);
    uc_mem_write(uc, load, block.words.data(), block.words.size() * 4);
    uc_mem_write(uc, emu::kArgumentArea, &n, 8);
    const std::uint32_t r0 = emu::kArgumentArea, sp = emu::kStackBottom + emu::kStackSize - 24,
                        lr = emu::kReturnAddress | 1;
    uc_reg_write(uc, UC_ARM_REG_R0, &r0);
    uc_reg_write(uc, UC_ARM_REG_SP, &sp);
    uc_reg_write(uc, UC_ARM_REG_LR, &lr);
    const std::uint32_t entry = load + 4 + 4 * block.words[0];
    const auto start = std::chrono::steady_clock::now();
    const uc_err err = uc_emu_start(uc, entry | 1, emu::kReturnAddress, 0, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    uc_close(uc);
    if (err != UC_ERR_OK) {
        std::fprintf(stderr, "the bare run failed: %s\n", uc_strerror(err));
        std::exit(1);
    }
    return seconds;
}

double RunSeconds(const tarnwick::CsubBlock& block, BoardId board, long long n, bool exact, std::uint64_t& steps) {
    emu::RunOptions options;
    options.board = board;
    options.maxSteps = 1ull << 40;
    options.timing = exact;
    const auto start = std::chrono::steady_clock::now();
    const emu::RunResult r = emu::RunCsub(block, {emu::CsubValue::Integer(n)}, options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (r.outcome != emu::RunOutcome::Returned) {
        std::fprintf(stderr, "tarnwick run stopped: %s\n", r.message.c_str());
        std::exit(1);
    }
    steps = r.steps;
    return seconds;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const long long n = argc > 1 ? std::max(1LL, std::atoll(argv[1])) : 2000000;
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    tarnwick::test::TempFolder dir("emulator-bench");
    std::printf("%lld iterations, median of %d runs each\n", n, repeats);
    std::printf("%-16s %-20s %12s %9s %9s %9s %10s %10s\n", "board", "loop", "instructions", "bare s", "fast s",
                "exact s", "fast/bare", "exact/bare");
    for (const BoardId board : {BoardId::Cmm2, BoardId::PicoMite, BoardId::PicoMiteRp2350}) {
        int index = 0;
        for (const Loop& loop : kLoops) {
            const std::string name = "loop" + std::to_string(index++);
            tarnwick::test::WriteFile(dir.Path() / (name + ".c"), loop.source);
            const auto built =
                tarnwick::test::RunTarnwick(dir.Path(), {"merge", name + ".c", "--board", BoardById(board).name});
            if (built.exitCode != 0) {
                std::fprintf(stderr, "tarnwick merge failed:\n%s%s", built.out.c_str(), built.err.c_str());
                return 1;
            }
            const std::string bas = tarnwick::test::ReadFile(dir.Path() / (name + "_CSub.bas"));
            const tarnwick::CsubBlock block = tarnwick::ParseCsubBlocks(bas).front();
            const std::uint32_t load = BoardById(board).defaultLoadAddress;
            std::vector<double> bare, fast, exact;
            std::uint64_t steps = 0;
            for (int i = 0; i < repeats; ++i) {
                bare.push_back(BareSeconds(block, board, n, load));
                fast.push_back(RunSeconds(block, board, n, false, steps));
                exact.push_back(RunSeconds(block, board, n, true, steps));
            }
            const double b = Median(bare), f = Median(fast), e = Median(exact);
            std::printf("%-16s %-20s %12llu %9.3f %9.3f %9.3f %10.2f %10.2f\n", BoardById(board).name, loop.name,
                        static_cast<unsigned long long>(steps), b, f, e, f / b, e / b);
        }
    }
    return 0;
}
