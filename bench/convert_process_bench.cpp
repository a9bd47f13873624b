// Whole-process cost of `tarnwick convert` against the toolchain's own way of dumping the
// same code: `arm-none-eabi-objcopy -O binary -j .text` followed by `od -An -tx4 -v`, on
// a synthetic ELF file with 5,000 functions and a 50,000-line C source.
//
// Runs the two side by side in pairs (the order alternating), and prints the median of
// the pairwise CPU-time ratios (user + system time of the processes, from wait4), the
// number of read calls tarnwick makes (Linux: syscr of /proc/PID/io, read before the
// process is reaped) for two function counts, and tarnwick's peak memory (ru_maxrss)
// against the sizes of ELF file, source and output together.
// Goals: ratio at most 0.5; read calls independent of the number of functions; peak
// memory at most 3 times the three sizes.
//   convert_process_bench [PAIRS] [FUNCTIONS] [SOURCE_LINES]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support.h"
#include "synthetic_project.h"

namespace {

namespace fs = std::filesystem;

struct ProcessRun {
    int exitCode = -1;
    double cpuSeconds = 0;
    long peakKb = 0;
    long readCalls = -1;  // -1: not known on this system
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Runs argv in `folder` with stdout and stderr to the given files, and measures it.
ProcessRun Run(const std::vector<std::string>& argv, const fs::path& folder, const fs::path& out, const fs::path& err) {
    const pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0) _exit(126);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    ProcessRun run;
    // Wait without reaping, so that the ended process's I/O counts can still be read.
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0) {
        std::ifstream io("/proc/" + std::to_string(pid) + "/io");
        for (std::string key; io >> key;) {
            long value = 0;
            io >> value;
            if (key == "syscr:") run.readCalls = value;
        }
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return {};
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    run.peakKb = usage.ru_maxrss;
    return run;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

using tarnwick::test::ReadFile;

}  // namespace

int main(int argc, char** argv) {
    const int pairs = std::max(9, argc > 1 ? std::atoi(argv[1]) : 11);
    const int functions = argc > 2 ? std::atoi(argv[2]) : 5000;
    const int sourceLines = argc > 3 ? std::atoi(argv[3]) : 50000;
    const std::string tarnwick = tarnwick::test::TarnwickBinary();

    const tarnwick::test::TempFolder tmp("convert-process-bench");
    const fs::path folder = tmp.Path();
    const tarnwick::bench::SyntheticProject project = tarnwick::bench::MakeSyntheticProject(functions, sourceLines);
    tarnwick::test::WriteFile(folder / "big.elf", project.elf);
    tarnwick::test::WriteFile(folder / "big.c", project.source);
    const fs::path out = folder / "run.out", err = folder / "run.err";
    const std::vector<std::string> convert = {tarnwick, "convert", "big.elf", "--merge", "BIG"};
    const std::vector<std::string> objcopy = {
        "arm-none-eabi-objcopy", "-O", "binary", "-j", ".text", "big.elf", "big.bin"};
    const std::vector<std::string> od = {"od", "-An", "-tx4", "-v", "big.bin"};

    // Once each to fill the page cache, and to see that both work.
    const ProcessRun first = Run(convert, folder, out, err);
    if (first.exitCode != 0 || !ReadFile(err).empty()) {
        std::fprintf(stderr, "tarnwick convert failed (%d):\n%s", first.exitCode, ReadFile(err).c_str());
        return 1;
    }
    if (Run(objcopy, folder, out, err).exitCode != 0 || Run(od, folder, out, err).exitCode != 0) {
        std::fprintf(stderr, "arm-none-eabi-objcopy or od failed:\n%s", ReadFile(err).c_str());
        return 1;
    }
    const std::uintmax_t elfBytes = fs::file_size(folder / "big.elf");
    const std::uintmax_t sourceBytes = fs::file_size(folder / "big.c");
    const std::uintmax_t outputBytes = fs::file_size(folder / "big_CSub.bas");
    std::printf("%d functions: ELF %ju bytes, source %d lines (%ju bytes), output %ju bytes\n", functions, elfBytes,
                sourceLines, sourceBytes, outputBytes);
    std::printf("CPU time (user + system) of whole processes, %d pairs:\n", pairs);

    std::vector<double> ratios;
    long peakKb = 0;
    long readCalls = first.readCalls;
    for (int i = 0; i < pairs; ++i) {
        ProcessRun ours, copy, dump;
        auto runOurs = [&] { ours = Run(convert, folder, out, err); };
        auto runTheirs = [&] {
            copy = Run(objcopy, folder, out, err);
            dump = Run(od, folder, out, err);
        };
        if (i % 2 == 0) {
            runOurs();
            runTheirs();
        } else {
            runTheirs();
            runOurs();
        }
        if (ours.exitCode != 0 || copy.exitCode != 0 || dump.exitCode != 0) {
            std::fprintf(stderr, "pair %d: a process failed\n", i + 1);
            return 1;
        }
        const double theirs = copy.cpuSeconds + dump.cpuSeconds;
        ratios.push_back(theirs > 0 ? ours.cpuSeconds / theirs : 0);
        peakKb = std::max(peakKb, ours.peakKb);
        readCalls = std::max(readCalls, ours.readCalls);
        std::printf("  pair %2d: tarnwick convert %.4f s, objcopy + od %.4f s (%.4f + %.4f), ratio %.2f\n", i + 1,
                    ours.cpuSeconds, theirs, copy.cpuSeconds, dump.cpuSeconds, ratios.back());
    }
    const double median = Median(ratios);
    std::printf("median CPU-time ratio: %.2f (goal: at most 0.5) %s\n", median, median <= 0.5 ? "met" : "NOT MET");

    // A tenth of the functions with the same source: the read calls must not follow the count.
    const tarnwick::test::TempFolder smallTmp("convert-process-bench-small");
    const fs::path small = smallTmp.Path();
    tarnwick::test::WriteFile(small / "big.elf", tarnwick::bench::MakeSyntheticElf(functions / 10));
    fs::copy_file(folder / "big.c", small / "big.c");
    const ProcessRun fewer = Run(convert, small, small / "run.out", small / "run.err");
    if (fewer.exitCode != 0) {
        std::fprintf(stderr, "tarnwick convert of %d functions failed:\n%s", functions / 10,
                     ReadFile(small / "run.err").c_str());
        return 1;
    }
    const ProcessRun idle = Run({tarnwick, "--version"}, folder, out, err);
    if (readCalls < 0) {
        std::printf("read calls: not known on this system (no /proc/PID/io)\n");
    } else {
        std::printf(
            "read calls of tarnwick convert: %ld with %d functions, %ld with %d (tarnwick --version alone: "
            "%ld) %s\n",
            readCalls, functions, fewer.readCalls, functions / 10, idle.readCalls,
            readCalls == fewer.readCalls ? "independent of the function count" : "DEPEND ON THE COUNT");
    }

    const double inputs = static_cast<double>(elfBytes + sourceBytes + outputBytes);
    const double peak = static_cast<double>(peakKb) * 1024;
    std::printf(
        "peak memory of tarnwick convert: %.1f MB = %.2f x (ELF + source + output = %.1f MB) (goal: at most "
        "3) %s; tarnwick --version alone: %.1f MB\n",
        peak / 1e6, peak / inputs, inputs / 1e6, peak <= 3 * inputs ? "met" : "NOT MET",
        static_cast<double>(idle.peakKb) * 1024 / 1e6);
    return 0;
}
