// tarnwick term in a pseudo-terminal of the test's own, against the CMM2 stand-in on a
// socat pty pair: what typed keys send, and the terminal left as it was found on every
// way out.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "rig.h"
#include "support.h"
#include "terminal_run.h"

namespace tarnwick {
namespace {

using test::TerminalRun;

bool SameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

struct TermLine {
    test::TempFolder dir;
    std::unique_ptr<rig::PtyPair> line;
    std::unique_ptr<rig::StandIn> board;
    TermLine() {
        std::filesystem::create_directories(dir.Path() / "cmm2");
        std::filesystem::create_directories(dir.Path() / "work");
        line = std::make_unique<rig::PtyPair>(dir.Path() / "tool", dir.Path() / "board");
        board = std::make_unique<rig::StandIn>(line->B(), dir.Path() / "cmm2");
    }
};

TEST(Term, ATypedLineReachesTheBoardWithCrAndCtrlBracketLeavesTheTerminalAsItWas) {
    TermLine t;
    TerminalRun term(t.dir.Path() / "work", {"term", "--port", t.line->A(), "--log", "board.log"});
    ASSERT_TRUE(term.WaitForScreen("Ctrl-] ends")) << term.Screen();
    ASSERT_TRUE(rig::WaitUntil([&] { return term.IsRaw(); }, 5000)) << "the terminal is not in raw mode";
    term.Type("PRINT 42\r");
    ASSERT_TRUE(t.board->WaitForEvent("cmd PRINT 42", 5000));
    // The board's echo (the CR too) and answer come back unchanged.
    ASSERT_TRUE(term.WaitForScreen("PRINT 42\r\r\nError: Unknown command\r\n> ")) << term.Screen();
    term.Type("\x1d");
    EXPECT_EQ(term.Wait(), 0) << term.Screen();
    EXPECT_EQ(t.board->Raw(), "PRINT 42\r") << "the line and CR alone; Ctrl-] stays here";
    EXPECT_TRUE(SameSettings(term.Settings(), term.before));
    EXPECT_NE(term.Screen().find("left the board's console"), std::string::npos) << term.Screen();
    EXPECT_EQ(test::ReadFile(t.dir.Path() / "work/board.log"), "PRINT 42\r\r\nError: Unknown command\r\n> ");
}

// The other ways out: each leaves the terminal's settings as they were.
TEST(Term, EveryWayOutRestoresTheTerminal) {
    const struct {
        const char* label;
        std::function<void(TerminalRun&, TermLine&)> end;
        int status;
    } cases[] = {
        // Stop signals: the program then ends as the signal would end it.
        {"SIGTERM", [](TerminalRun& run, TermLine&) { run.Signal(SIGTERM); }, 128 + SIGTERM},
        {"SIGHUP", [](TerminalRun& run, TermLine&) { run.Signal(SIGHUP); }, 128 + SIGHUP},
        {"SIGINT", [](TerminalRun& run, TermLine&) { run.Signal(SIGINT); }, 128 + SIGINT},
        // The port goes away (the cable pulled): a message and status 1.
        {"port lost", [](TerminalRun&, TermLine& line) { line.line->Kill(); }, 1},
    };
    for (const auto& c : cases) {
        TermLine t;
        TerminalRun term(t.dir.Path() / "work", {"term", "--port", t.line->A()});
        ASSERT_TRUE(term.WaitForScreen("Ctrl-] ends")) << c.label << ": " << term.Screen();
        ASSERT_TRUE(rig::WaitUntil([&] { return term.IsRaw(); }, 5000)) << c.label;
        c.end(term, t);
        EXPECT_EQ(term.Wait(), c.status) << c.label << ": " << term.Screen();
        EXPECT_TRUE(SameSettings(term.Settings(), term.before)) << c.label;
    }
}

// Ctrl-C in the session goes to the board, where it stops a running program; it does
// not end the session.
TEST(Term, CtrlCGoesToTheBoard) {
    TermLine t;
    TerminalRun term(t.dir.Path() / "work", {"term", "--port", t.line->A()});
    ASSERT_TRUE(term.WaitForScreen("Ctrl-] ends")) << term.Screen();
    ASSERT_TRUE(rig::WaitUntil([&] { return term.IsRaw(); }, 5000));
    term.Type("\x03");
    ASSERT_TRUE(rig::WaitUntil([&] { return t.board->Raw() == "\x03"; }, 5000)) << t.board->Raw();
    term.Type("\x1d");
    EXPECT_EQ(term.Wait(), 0);
}

// With standard input not a terminal there are no keys to send: term says what to use.
TEST(Term, WithoutATerminalSaysToUseSendMonitor) {
    TermLine t;
    test::CliOptions options;
    options.timeLimit = std::chrono::seconds(30);
    const test::CliRun run = test::RunTarnwick(t.dir.Path() / "work", {"term", "--port", t.line->A()}, options);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("term needs a terminal on standard input"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace tarnwick
