// tarnwick term in a pseudo-terminal of the test's own, against the CMM2 stand-in on a
// socat pty pair: what typed keys send, the board's reset lived through, and the terminal
// left as it was found on every way out.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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
    explicit TermLine(const rig::StandInOptions& options = {}) {
        std::filesystem::create_directories(dir.Path() / "cmm2");
        std::filesystem::create_directories(dir.Path() / "work");
        line = std::make_unique<rig::PtyPair>(dir.Path() / "tool", dir.Path() / "board");
        board = std::make_unique<rig::StandIn>(line->B(), dir.Path() / "cmm2", options);
    }
};

std::size_t Count(const std::string& text, const std::string& fragment) {
    std::size_t n = 0;
    for (auto at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++n;
    return n;
}

constexpr const char* kWaiting = "waiting for the board to come back";
constexpr const char* kBack = "connected again";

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
    const auto lose = [](TerminalRun& run, TermLine& line) {
        line.line->Kill();
        ASSERT_TRUE(run.WaitForScreen(kWaiting)) << run.Screen();
    };
    const struct {
        const char* label;
        std::vector<std::string> options;
        std::function<void(TerminalRun&, TermLine&)> end;
        int status;
        const char* says;  // in the last lines
    } cases[] = {
        // Stop signals: the program then ends as the signal would end it.
        {"SIGTERM", {}, [](TerminalRun& run, TermLine&) { run.Signal(SIGTERM); }, 128 + SIGTERM, ""},
        {"SIGHUP", {}, [](TerminalRun& run, TermLine&) { run.Signal(SIGHUP); }, 128 + SIGHUP, ""},
        {"SIGINT", {}, [](TerminalRun& run, TermLine&) { run.Signal(SIGINT); }, 128 + SIGINT, ""},
        // The port goes away (the cable pulled) and term is not to wait: a message and
        // status 1, as soon as it goes.
        {"port lost, --no-reconnect",
         {"--no-reconnect"},
         [](TerminalRun&, TermLine& line) { line.line->Kill(); },
         1,
         " failed: "},
        // While term waits for the board to come back, the keys and the signals still end it.
        {"Ctrl-] while waiting",
         {},
         [&](TerminalRun& run, TermLine& line) {
             lose(run, line);
             run.Type("\x1d");
         },
         0,
         "left the board's console"},
        {"SIGTERM while waiting",
         {},
         [&](TerminalRun& run, TermLine& line) {
             lose(run, line);
             run.Signal(SIGTERM);
         },
         128 + SIGTERM,
         ""},
    };
    for (const auto& c : cases) {
        TermLine t;
        std::vector<std::string> args = {"term", "--port", t.line->A()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        TerminalRun term(t.dir.Path() / "work", args);
        ASSERT_TRUE(term.WaitForScreen("Ctrl-] ends")) << c.label << ": " << term.Screen();
        ASSERT_TRUE(rig::WaitUntil([&] { return term.IsRaw(); }, 5000)) << c.label;
        c.end(term, t);
        EXPECT_EQ(term.Wait(), c.status) << c.label << ": " << term.Screen();
        EXPECT_TRUE(SameSettings(term.Settings(), term.before)) << c.label;
        EXPECT_NE(term.Screen().find(c.says), std::string::npos) << c.label << ": " << term.Screen();
    }
}

// A board that resets (a PicoMite after OPTION, after a fault) takes its port away and
// brings it back: term says so once, goes on with the same board, and its log with it.
TEST(Term, LivesThroughTheBoardsResetsAndKeysReachItAfterwards) {
    rig::StandInOptions resets;
    resets.outlivesReset = true;
    TermLine t(resets);
    TerminalRun term(t.dir.Path() / "work", {"term", "--port", t.line->A(), "--log", "board.log"});
    ASSERT_TRUE(term.WaitForScreen("Ctrl-] ends")) << term.Screen();
    ASSERT_TRUE(rig::WaitUntil([&] { return term.IsRaw(); }, 5000));
    term.Type("PRINT 1\r");
    ASSERT_TRUE(term.WaitForScreen("PRINT 1\r\r\nError: Unknown command\r\n> ")) << term.Screen();

    // A reset long enough for several looks at the port.
    t.line->Reset(std::chrono::milliseconds(1500));
    ASSERT_TRUE(term.WaitForScreen(kBack)) << term.Screen();
    ASSERT_TRUE(t.board->WaitForEvent("back", 5000));
    EXPECT_EQ(Count(term.Screen(), kWaiting), 1u) << "said once, not at each look: " << term.Screen();
    term.Type("PRINT 2\r");
    ASSERT_TRUE(t.board->WaitForEvent("cmd PRINT 2", 5000)) << term.Screen();
    ASSERT_TRUE(term.WaitForScreen("PRINT 2\r\r\nError: Unknown command\r\n> ")) << term.Screen();

    // Keys typed while the board is away go nowhere: not to the board once it is back.
    t.line->Kill();
    ASSERT_TRUE(rig::WaitUntil([&] { return Count(term.Screen(), kWaiting) == 2; }, 10000)) << term.Screen();
    term.Type("LOST\r");
    t.line->Restart();
    ASSERT_TRUE(rig::WaitUntil([&] { return Count(term.Screen(), kBack) == 2; }, 10000)) << term.Screen();
    ASSERT_TRUE(rig::WaitUntil([&] { return t.board->Events().back() == "back"; }, 5000));
    term.Type("PRINT 3\r");
    ASSERT_TRUE(t.board->WaitForEvent("cmd PRINT 3", 5000)) << term.Screen();

    term.Type("\x1d");
    EXPECT_EQ(term.Wait(), 0) << term.Screen();
    EXPECT_TRUE(SameSettings(term.Settings(), term.before));
    EXPECT_EQ(t.board->Raw(), "PRINT 1\rPRINT 2\rPRINT 3\r");
    const std::string log = test::ReadFile(t.dir.Path() / "work/board.log");
    for (const char* answer : {"PRINT 1\r\r\nError", "PRINT 2\r\r\nError", "PRINT 3\r\r\nError"})
        EXPECT_NE(log.find(answer), std::string::npos) << answer << " in " << log;
}

// A port that is back but does not open (its permissions, another program holding it) is
// said once, with the system's reason, and tried again until it opens.
TEST(Term, SaysOnceWhenTheBoardIsBackButItsPortDoesNotOpen) {
    rig::StandInOptions resets;
    resets.outlivesReset = true;
    TermLine t(resets);
    TerminalRun term(t.dir.Path() / "work", {"term", "--port", t.line->A()});
    ASSERT_TRUE(term.WaitForScreen("Ctrl-] ends")) << term.Screen();
    ASSERT_TRUE(rig::WaitUntil([&] { return term.IsRaw(); }, 5000));
    t.line->Kill();
    ASSERT_TRUE(term.WaitForScreen(kWaiting)) << term.Screen();
    test::WriteFile(t.line->A(), "not a serial port\n");
    const std::string refused = "the board is back on " + t.line->A() + " but the port does not open: ";
    ASSERT_TRUE(term.WaitForScreen(refused)) << term.Screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // several looks at it
    EXPECT_EQ(Count(term.Screen(), refused), 1u) << "said once, not at each look: " << term.Screen();
    EXPECT_NE(term.Screen().find("; trying again (Ctrl-] ends)"), std::string::npos) << term.Screen();
    std::filesystem::remove(t.line->A());
    t.line->Restart();
    ASSERT_TRUE(term.WaitForScreen(kBack)) << term.Screen();
    ASSERT_TRUE(rig::WaitUntil([&] { return t.board->Events().back() == "back"; }, 5000));
    term.Type("PRINT 4\r");
    ASSERT_TRUE(t.board->WaitForEvent("cmd PRINT 4", 5000)) << term.Screen();
    term.Type("\x1d");
    EXPECT_EQ(term.Wait(), 0) << term.Screen();
    EXPECT_TRUE(SameSettings(term.Settings(), term.before));
}

// send --run --monitor from a terminal is term after RUN: it lives through the board's
// reset as term does, and its --timeout counts on through the wait, so a board that
// never comes back ends it.
TEST(MonitorInATerminal, LivesThroughAResetAndItsTimeoutCountsThroughTheWait) {
    rig::StandInOptions options;
    options.outlivesReset = true;
    options.endless = true;
    const auto startSend = [](TermLine& t, const std::vector<std::string>& more) {
        test::WriteFile(t.dir.Path() / "work/x_CSub.bas", "CSUB X\n  00000000\n  4770BF00\nEND CSUB\n");
        std::vector<std::string> args = {"send", "x_CSub.bas", "--port", t.line->A(), "--run", "--monitor"};
        args.insert(args.end(), more.begin(), more.end());
        return std::make_unique<TerminalRun>(t.dir.Path() / "work", args);
    };
    {
        SCOPED_TRACE("a reset");
        TermLine t(options);
        const auto send = startSend(t, {});
        ASSERT_TRUE(send->WaitForScreen("tick 2", 30000)) << send->Screen();
        t.line->Reset(std::chrono::milliseconds(1500));
        ASSERT_TRUE(send->WaitForScreen(kBack)) << send->Screen();
        ASSERT_TRUE(rig::WaitUntil([&] { return t.board->Events().back() == "back"; }, 5000));
        send->Type("PRINT 2\r");
        ASSERT_TRUE(t.board->WaitForEvent("cmd PRINT 2", 5000)) << send->Screen();
        send->Type("\x1d");
        EXPECT_EQ(send->Wait(), 0) << send->Screen();
        EXPECT_TRUE(SameSettings(send->Settings(), send->before));
        EXPECT_EQ(Count(send->Screen(), kWaiting), 1u) << send->Screen();
    }
    {
        SCOPED_TRACE("a board that does not come back within --timeout");
        TermLine t(options);
        const auto send = startSend(t, {"--timeout", "6"});
        ASSERT_TRUE(send->WaitForScreen("tick 1", 30000)) << send->Screen();
        t.line->Kill();
        ASSERT_TRUE(send->WaitForScreen(kWaiting)) << send->Screen();
        EXPECT_EQ(send->Wait(20000), 1) << send->Screen();
        EXPECT_NE(send->Screen().find("tarnwick: the board did not come back on " + t.line->A() +
                                      " within the --timeout of 6 s"),
                  std::string::npos)
            << send->Screen();
        EXPECT_TRUE(SameSettings(send->Settings(), send->before));
    }
}

// What a person sees in tmux: the board's answers, one line when the board resets and one
// when it is back, each at the start of a line; after Ctrl-] the shell's terminal is as
// it was (stty -a before and after).
TEST(Term, InTmuxTheResetReadsAsTwoLinesAndTheTerminalIsLeftAsItWas) {
    if (!rig::Have("tmux")) GTEST_SKIP() << "no tmux";
    rig::StandInOptions resets;
    resets.outlivesReset = true;
    TermLine t(resets);
    const std::string socket = t.dir.Path() / "tmux.sock";
    const auto tmux = [&](const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"tmux", "-S", socket};
        argv.insert(argv.end(), args.begin(), args.end());
        return rig::Child(argv).Wait();
    };
    const std::string pane = t.dir.Path() / "pane.txt";
    const auto screen = [&] {
        rig::Child({"tmux", "-S", socket, "capture-pane", "-p", "-J", "-t", "term"}, pane).Wait();
        return test::ReadFile(pane);
    };
    const auto shows = [&](const std::string& what) {
        return rig::WaitUntil([&] { return screen().find(what) != std::string::npos; }, 15000);
    };
    ASSERT_EQ(tmux({"new-session", "-d", "-s", "term", "-x", "200", "-y", "50", "-c", t.dir.Path() / "work", "sh"}), 0);
    struct KillServer {
        std::function<void()> kill;
        ~KillServer() { kill(); }
    } killServer{[&] { tmux({"kill-server"}); }};
    ASSERT_EQ(tmux({"send-keys", "-t", "term",
                    "stty -a >before.txt; '" + test::TarnwickBinary() + "' term --port '" + t.line->A() +
                        "'; echo \"status $?\"; stty -a >after.txt; echo \"stty $?\"",
                    "Enter"}),
              0);
    ASSERT_TRUE(shows("Ctrl-] ends")) << screen();
    ASSERT_EQ(tmux({"send-keys", "-t", "term", "PRINT 1", "Enter"}), 0);
    ASSERT_TRUE(shows("Error: Unknown command")) << screen();
    t.line->Reset(std::chrono::milliseconds(1000));
    ASSERT_TRUE(shows(kBack)) << screen();
    ASSERT_TRUE(rig::WaitUntil([&] { return t.board->Events().back() == "back"; }, 5000));
    ASSERT_EQ(tmux({"send-keys", "-t", "term", "PRINT 2", "Enter"}), 0);
    ASSERT_TRUE(t.board->WaitForEvent("cmd PRINT 2", 5000)) << screen();
    ASSERT_EQ(tmux({"send-keys", "-t", "term", "C-]"}), 0);
    ASSERT_TRUE(shows("status 0")) << screen();
    ASSERT_TRUE(shows("stty 0")) << screen();
    EXPECT_EQ(test::ReadFile(t.dir.Path() / "work/after.txt"), test::ReadFile(t.dir.Path() / "work/before.txt"));

    const std::string seen = screen();
    for (const std::string& line :
         {"tarnwick: the port " + t.line->A() + " went away; waiting for the board to come back (Ctrl-] ends)\n",
          "tarnwick: the board is back on " + t.line->A() + "; connected again\n",
          "tarnwick: left the board's console on " + t.line->A() + "\n"})
        EXPECT_NE(seen.find("\n" + line), std::string::npos) << "a line of its own: " << line << " in\n" << seen;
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
