// tarnwick run --gdb and --profile against the programs people use: Debian's gdb-multiarch
// connects with the line run prints (run by a shell, as pasted), sets breakpoints at
// source lines, steps, prints locals and arguments, finishes a function and sees a fault;
// the profile of a loop of known length is read as JSON by Python.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support.h"

namespace {

namespace fs = std::filesystem;
using tarnwick::test::CliRun;
using tarnwick::test::RunningProgram;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char* const kBoards[] = {"cmm2", "picomite", "picomite-rp2350"};

class RunGdb : public ::testing::Test {
protected:
    void SetUp() override {
        // Quotes and a space in the folder: the line is pasted into a shell.
        dir_ = tmp_.Path() / "My CSUBs 'gdb'";
        fs::create_directories(dir_);
        for (const char* name : {"squares.c", "stray_store.c", "triple.c", "cycle_loop.S"})
            fs::copy_file(fs::path(TARNWICK_SOURCE_DIR) / "tests" / "tarnwick" / "fixtures" / name, dir_ / name);
    }

    // Starts tarnwick run with --gdb on a free port and waits for the line to paste.
    std::string StartRun(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"run"};
        all.insert(all.end(), args.begin(), args.end());
        all.insert(all.end(), {"--gdb", "0"});
        run_.emplace(tarnwick::test::StartTarnwick(dir_, all));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string out = run_->OutSoFar();
            const std::size_t at = out.find("gdb-multiarch ");
            const std::size_t end = out.find('\n', at);
            if (at != std::string::npos && end != std::string::npos) return out.substr(at, end - at);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "no gdb line:\n" << run_->OutSoFar() << run_->ErrSoFar();
        return "";
    }

    // gdb-multiarch in batch mode: the pasted line and these commands.
    CliRun Gdb(const std::string& line, const std::vector<std::string>& commands) {
        std::string script = line + " -batch";
        for (const std::string& c : commands) script += " -ex '" + c + "'";
        tarnwick::test::CliOptions options;
        options.timeLimit = std::chrono::seconds(60);
        return tarnwick::test::RunProgram(dir_, {"sh", "-c", script}, options);
    }

    tarnwick::test::TempFolder tmp_{"run-gdb"};
    fs::path dir_;
    std::optional<RunningProgram> run_;
};

TEST_F(RunGdb, BreakpointsStepsLocalsAndFinishOnEveryBoard) {
    for (const char* board : kBoards) {
        SCOPED_TRACE(board);
        const std::string line = StartRun({"squares.c", "4", "--board", board});
        const CliRun gdb =
            Gdb(line, {"break squares.c:11", "continue", "print i", "print *n", "delete", "break square if x == 2",
                       "continue", "next", "print y", "finish", "delete", "continue"});
        const std::string& o = gdb.out;
        EXPECT_TRUE(Has(o, "Breakpoint 1, main (n=")) << o << gdb.err;
        EXPECT_TRUE(Has(o, "squares.c:11\n11\t        total += square(i);")) << o;
        EXPECT_TRUE(Has(o, "$1 = 0\n$2 = 4\n")) << o;                // the local i, the argument *n
        EXPECT_TRUE(Has(o, "Breakpoint 2, square (x=2) at ")) << o;  // a condition on an argument
        EXPECT_TRUE(Has(o, "\n4\t    return y;\n$3 = 4\n")) << o;    // next, then the local y
        // finish: back in main at the call's line, with square's value.
        EXPECT_TRUE(Has(o, " in main (n=0x")) << o;
        EXPECT_TRUE(Has(o, "squares.c:11\n11\t        total += square(i);\nValue returned is $4 = 4\n")) << o;
        EXPECT_TRUE(Has(o, "exited with code 016")) << o;  // 0 + 1 + 4 + 9, in octal as gdb says it
        const CliRun result = run_->Wait();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(Has(result.out, "return value: 14")) << result.out;
    }
}

TEST_F(RunGdb, AFaultStopsGdbAtItsLineWithSigsegv) {
    for (const char* board : kBoards) {
        SCOPED_TRACE(board);
        const std::string line = StartRun({"stray_store.c", "4", "--board", board});
        const CliRun gdb = Gdb(line, {"continue", "print k", "continue"});
        EXPECT_TRUE(Has(gdb.out, "Program received signal SIGSEGV")) << gdb.out << gdb.err;
        EXPECT_TRUE(Has(gdb.out, "stray_store.c:5\n5\t    p[k] = 5;\n$1 = 4\n")) << gdb.out;
        EXPECT_TRUE(Has(gdb.out, "Program terminated with signal SIGSEGV")) << gdb.out;
        const CliRun result = run_->Wait();
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(Has(result.err, "error: main writes address 0x10000010: ")) << result.err;
    }
}

TEST_F(RunGdb, WhatCannotBeServedIsSaid) {
    // The port taken by another server.
    const std::string line = StartRun({"squares.c", "4"});
    const std::size_t colon = line.rfind(':');
    const std::string port = line.substr(colon + 1, line.find('\'', colon) - colon - 1);
    const CliRun taken = tarnwick::test::RunTarnwick(dir_, {"run", "squares.c", "4", "--gdb", port});
    EXPECT_EQ(taken.exitCode, 1);
    EXPECT_TRUE(Has(taken.err, "error: --gdb: ")) << taken.err;
    EXPECT_TRUE(Has(taken.err, "127.0.0.1:" + port)) << taken.err;
    // gdb kills the run at its first stop.
    const CliRun gdb = Gdb(line, {"kill"});
    const CliRun killed = run_->Wait();
    EXPECT_EQ(killed.exitCode, 1);
    EXPECT_TRUE(Has(killed.err, "error: main was ended by gdb (kill) at ")) << killed.err << gdb.out << gdb.err;
    // A JOIN block (run --name without main) carries its callee elsewhere than the ELF file
    // of the whole source has it: the line says so.
    const std::string joined = StartRun({"triple.c", "5", "--name", "triple"});
    EXPECT_TRUE(Has(run_->OutSoFar(), "(the CSUB holds helper elsewhere than triple.elf does: ")) << run_->OutSoFar();
    Gdb(joined, {"continue"});
    EXPECT_EQ(run_->Wait().exitCode, 0);
    for (const char* bad : {"70000", "host:", ":3333", "x"}) {
        const CliRun refused = tarnwick::test::RunTarnwick(dir_, {"run", "squares.c", "4", "--gdb", bad});
        EXPECT_EQ(refused.exitCode, 2) << bad;
        EXPECT_TRUE(Has(refused.err, "--gdb: \"" + std::string(bad) + "\"")) << refused.err;
    }
}

TEST_F(RunGdb, ProfileCountsALoopOfKnownLength) {
    for (const char* board : kBoards) {
        SCOPED_TRACE(board);
        const CliRun run =
            tarnwick::test::RunTarnwick(dir_, {"run", "squares.c", "100", "--board", board, "--profile", "--json"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string json = run.out.substr(run.out.rfind("\n{") + 1);
        // square ran 100 times; the line that calls it ran once for each; every instruction
        // counted once is in the total, which is the run's own count.
        const CliRun checked = tarnwick::test::ParsedJson(
            dir_, json,
            "f = {e['function']: e['instructions'] for e in d['functions']}\n"
            "l = {e['line']: e['instructions'] for e in d['lines']}\n"
            "print(d['instructions'], sum(f.values()), sum(l.values()) <= d['instructions'])\n"
            "print(f['square'] % 100, f['square'] // 100, l['squares.c:11'] % 100)\n"
            "print(d['functions'][0]['function'], d['firmware_calls'])\n");
        const std::string steps = run.out.substr(run.out.find("returned after ") + 15);
        const std::string count = steps.substr(0, steps.find(' '));
        EXPECT_TRUE(Has(checked.out, count + " " + count + " True\n")) << checked.out << checked.err;
        EXPECT_TRUE(Has(checked.out, "\n0 ")) << checked.out;  // a whole number of instructions per call
        EXPECT_TRUE(Has(checked.out, " 0\n")) << checked.out;
        EXPECT_TRUE(Has(checked.out, "main []\n") || Has(checked.out, "square []\n")) << checked.out;
    }
}

// The profile's cycles are --timing's: on the RP2040's Cortex-M0+ the core's manual gives
// the loop of cycle_loop.S 802 cycles, a taken branch one more than one that falls through.
TEST_F(RunGdb, ProfileCyclesAreTheCoreModels) {
    for (const bool timing : {false, true}) {
        std::vector<std::string> args = {"run", "cycle_loop.S", "--board", "picomite", "--types", "INTEGER",
                                         "1",   "--profile",    "--json"};
        if (timing) args.push_back("--timing");
        const CliRun run = tarnwick::test::RunTarnwick(dir_, args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string json = run.out.substr(run.out.rfind("\n{") + 1);
        const CliRun checked = tarnwick::test::ParsedJson(dir_, json, "print(d['instructions'], d['cycles'])\n");
        EXPECT_EQ(checked.out, "502 802\n") << json << checked.err;
    }
}

}  // namespace
