// Wall-clock time of `tarnwick join` against `tarnwick merge` of one source: 20 functions
// that each call a shared helper (so that every JOIN block is linked once more on its own,
// with the helper) and a main that calls them all. JOIN links its blocks side by side, one
// per core; the goal is a ratio of at most 1.5.
//
// Runs the two in pairs, the order alternating, and prints each pair and the median ratio.
//   join_merge_bench [PAIRS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

namespace {

using tarnwick::test::CliRun;
using tarnwick::test::RunTarnwick;

std::string Source(int functions) {
    std::string text = "static int shared(int x) { return x * 7 + 3; }\n";
    for (int i = 0; i < functions; ++i)
        text +=
            "int f" + std::to_string(i) + "(long long *a) { return shared((int)*a + " + std::to_string(i) + "); }\n";
    text += "void main(long long *a)\n{\n    long long s = 0;\n";
    for (int i = 0; i < functions; ++i) text += "    s += f" + std::to_string(i) + "(a);\n";
    return text + "    *a = s;\n}\n";
}

double Seconds(const tarnwick::test::TempFolder& dir, const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    const CliRun run = RunTarnwick(dir.Path(), args);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (run.exitCode != 0) {
        std::fprintf(stderr, "tarnwick %s failed:\n%s%s", args.front().c_str(), run.out.c_str(), run.err.c_str());
        std::exit(1);
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    tarnwick::test::TempFolder dir("join-bench");
    tarnwick::test::WriteFile(dir.Path() / "twenty.c", Source(20));
    std::printf("join of 20 functions calling a shared helper against merge, %d pairs, %u cores\n", pairs,
                std::thread::hardware_concurrency());
    std::vector<double> ratios;
    for (int i = 0; i < pairs; ++i) {
        double merge = 0, join = 0;
        if (i % 2 == 0) {
            merge = Seconds(dir, {"merge", "twenty.c"});
            join = Seconds(dir, {"join", "twenty.c"});
        } else {
            join = Seconds(dir, {"join", "twenty.c"});
            merge = Seconds(dir, {"merge", "twenty.c"});
        }
        ratios.push_back(join / merge);
        std::printf("  merge %.3f s  join %.3f s  ratio %.2f\n", merge, join, join / merge);
    }
    std::sort(ratios.begin(), ratios.end());
    const double median = ratios[ratios.size() / 2];
    std::printf("median ratio join/merge: %.2f (goal: at most 1.5)\n", median);
    return 0;
}
