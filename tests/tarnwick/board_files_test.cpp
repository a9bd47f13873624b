// tarnwick files, get, put and rm against the CMM2 stand-in on a socat pty pair, run as
// a user runs them: the drive is a folder of the test's, so that what the board holds can
// be read directly.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "rig.h"
#include "support.h"
#include "terminal_run.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

struct Board {
    TempFolder dir{"files"};
    std::unique_ptr<rig::PtyPair> tool, far;
    std::unique_ptr<rig::Relay> relay;
    std::unique_ptr<rig::StandIn> standIn;
    explicit Board(rig::StandInOptions options = {}, int baud = 0) {
        fs::create_directories(dir.Path() / "board");
        fs::create_directories(dir.Path() / "drive");
        fs::create_directories(dir.Path() / "here");
        options.drive = Drive("");
        tool = std::make_unique<rig::PtyPair>(dir.File("tool"), dir.File("tool-far"));
        std::string port = tool->B();
        if (baud > 0) {
            far = std::make_unique<rig::PtyPair>(dir.File("near"), dir.File("board-port"));
            rig::RelayOptions relayOptions;
            relayOptions.baud = baud;
            relay = std::make_unique<rig::Relay>(tool->B(), far->A(), dir.Path().string(), relayOptions);
            port = far->B();
        }
        standIn = std::make_unique<rig::StandIn>(port, dir.File("board"), options);
    }
    std::string Drive(const std::string& name) const { return dir.File("drive/" + name); }
    std::string Here(const std::string& name) const { return dir.File("here/" + name); }
    std::vector<std::string> With(std::vector<std::string> args) const {
        args.push_back("--port");
        args.push_back(tool->A());
        return args;
    }
    CliRun Run(const std::vector<std::string>& args) const {
        return test::RunTarnwick(dir.Path() / "here", With(args));
    }
    // `files --json` read by Python's JSON parser: one "name size type modified" line an entry,
    // then "folders files".
    CliRun ParsedListing(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> args = {"files", "--json"};
        args.insert(args.end(), extra.begin(), extra.end());
        const CliRun files = Run(args);
        EXPECT_EQ(files.exitCode, 0) << files.err;
        return test::ParsedJson(dir.Path(), files.out,
                                "for e in d['entries']: print(e['name'], e['size'], e['type'], e['modified'])\n"
                                "print(d['folders'], d['files'])\n");
    }
};

std::string Padded(const std::string& data) { return data + std::string((128 - data.size() % 128) % 128, '\0'); }

// put, files, get and rm of one file each: what the board holds is the file and the zeros of
// its last block; get gives a text file back as it was, a binary file with those zeros.
TEST(BoardFiles, PutListGetAndRemoveRoundTrip) {
    struct Case {
        const char* name;
        std::string data;
        std::string got;      // what get writes
        const char* padding;  // what get says of the zeros, or nullptr
    };
    const std::string text = "10 PRINT \"HELLO\"\r\n20 GOTO 10\r\n";
    const std::string binary = rig::RandomBytes(297, 31) + std::string(3, '\0');
    const std::string whole = rig::RandomBytes(250, 32) + std::string(6, '\0');
    const Case cases[] = {
        {"PROG.BAS", text, text, "Removed the 98 zero bytes"},
        {"data.bin", binary, Padded(binary), "Kept the 87 zero bytes"},
        {"exact.bin", whole, whole, "Kept the 6 zero bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        WriteFile(board.Here("local"), c.data);
        const CliRun put = board.Run({"put", "local", c.name});
        ASSERT_EQ(put.exitCode, 0) << put.err;
        EXPECT_EQ(ReadFile(board.Drive(c.name)), Padded(c.data));
        EXPECT_EQ(put.out.find("zero bytes that fill") != std::string::npos, c.data.size() % 128 != 0) << put.out;

        const CliRun listing = board.ParsedListing();
        ASSERT_EQ(listing.exitCode, 0) << listing.err;
        EXPECT_NE(listing.out.find(std::string(c.name) + " " + std::to_string(Padded(c.data).size()) + " file "),
                  std::string::npos)
            << listing.out;

        const CliRun get = board.Run({"get", c.name, "back"});
        ASSERT_EQ(get.exitCode, 0) << get.err;
        EXPECT_EQ(ReadFile(board.Here("back")), c.got);
        EXPECT_NE(get.out.find(c.padding), std::string::npos) << get.out;

        const CliRun rm = board.Run({"rm", "--yes", c.name});
        EXPECT_EQ(rm.exitCode, 0) << rm.err;
        EXPECT_FALSE(fs::exists(board.Drive(c.name)));
        EXPECT_EQ(board.ParsedListing().out, "0 0\n");
    }
}

// The board's own error line, as each firmware prints it at the prompt, and exit status 1;
// the board is left at its prompt (the next command works).
TEST(BoardFiles, AMissingFileIsTheBoardsErrorWithStatus1) {
    for (const bool picomite : {false, true}) {
        rig::StandInOptions options;
        options.picomite = picomite;
        Board board(options);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"get", "NOPE.BAS"}, std::vector<std::string>{"rm", "--yes", "NOPE.BAS"}}) {
            SCOPED_TRACE(args[0] + (picomite ? " picomite" : " cmm2"));
            const CliRun run = board.Run(args);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_NE(run.err.find(picomite ? "the board said: Error : Could not find the file"
                                            : "the board said: Could not find the file"),
                      std::string::npos)
                << run.err;
            EXPECT_FALSE(fs::exists(board.Here("NOPE.BAS")));
        }
        EXPECT_EQ(board.ParsedListing().exitCode, 0);
    }
}

// With a program running, nothing is typed: its keys would be the program's input.
TEST(BoardFiles, ARunningProgramIsLeftAloneAndSaidSo) {
    rig::StandInOptions options;
    options.running = true;
    Board board(options);
    WriteFile(board.Here("local"), "x");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"files"}, std::vector<std::string>{"get", "A.BAS"},
          std::vector<std::string>{"put", "local"}, std::vector<std::string>{"rm", "--yes", "A.BAS"},
          std::vector<std::string>{"info"}}) {
        SCOPED_TRACE(args[0]);
        const CliRun run = board.Run(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("a program is running"), std::string::npos) << run.err;
    }
    const std::string raw = board.standIn->Raw();
    EXPECT_EQ(raw.find_first_not_of('\r'), std::string::npos) << "typed: " << raw;
    EXPECT_FALSE(board.standIn->WaitForEvent("break", 0));
}

// More entries than a screenful: FILES pauses, the pause is answered, and every entry is in
// the JSON document with its size and date.
TEST(BoardFiles, AListingLongerThanAPageIsWholeAndValidJson) {
    rig::StandInOptions options;
    options.pageLines = 5;
    Board board(options);
    // One moment for every file, shown as the board's clock (the local time) shows it.
    const std::time_t moment = 1700000000;
    const auto stamp = fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(moment));
    std::tm local{};
    ::localtime_r(&moment, &local);
    char shown[32];
    std::strftime(shown, sizeof shown, "%Y-%m-%d %H:%M", &local);
    for (int i = 0; i < 12; ++i) {
        const std::string name = "F" + std::to_string(10 + i) + ".TXT";
        WriteFile(board.Drive(name), std::string(static_cast<std::size_t>(i), 'x'));
        fs::last_write_time(board.Drive(name), stamp);
    }
    fs::create_directories(board.Drive("GAMES"));
    WriteFile(board.Drive("a \"quoted\" name"), "12345");
    const CliRun listing = board.ParsedListing();
    ASSERT_EQ(listing.exitCode, 0) << listing.err;
    EXPECT_TRUE(board.standIn->WaitForEvent("paused", 0));
    const std::string& out = listing.out;
    for (int i = 0; i < 12; ++i)
        EXPECT_NE(out.find("F" + std::to_string(10 + i) + ".TXT " + std::to_string(i) + " file "), std::string::npos)
            << out;
    EXPECT_NE(out.find("a \"quoted\" name 5 file "), std::string::npos) << out;
    EXPECT_NE(out.find("GAMES None folder "), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1), "1 13\n");

    // A pattern: the ten names it matches, each with the moment it was written.
    const CliRun some = board.ParsedListing({"F1*.TXT"});
    ASSERT_EQ(some.exitCode, 0);
    for (int i = 0; i < 10; ++i)
        EXPECT_NE(some.out.find("F" + std::to_string(10 + i) + ".TXT " + std::to_string(i) + " file " + shown),
                  std::string::npos)
            << some.out;
    EXPECT_EQ(some.out.substr(some.out.rfind('\n', some.out.size() - 2) + 1), "0 10\n");
}

TEST(BoardFiles, RmWithoutATerminalNeedsYes) {
    Board board;
    WriteFile(board.Drive("KEEP.BAS"), "x");
    const CliRun rm = board.Run({"rm", "KEEP.BAS"});
    EXPECT_EQ(rm.exitCode, 2);
    EXPECT_NE(rm.err.find("--yes"), std::string::npos) << rm.err;
    EXPECT_TRUE(fs::exists(board.Drive("KEEP.BAS")));
    EXPECT_EQ(board.standIn->Raw(), "") << "nothing is typed";
}

// On a terminal rm asks, and only a yes deletes.
TEST(BoardFiles, RmOnATerminalAsksFirst) {
    struct Case {
        const char* answer;
        bool deleted;
    };
    for (const Case& c : {Case{"n\r", false}, Case{"\r", false}, Case{"y\r", true}}) {
        SCOPED_TRACE(c.answer);
        Board board;
        WriteFile(board.Drive("OLD.BAS"), "x");
        test::TerminalRun rm(board.dir.File("here"), board.With({"rm", "OLD.BAS"}));
        ASSERT_TRUE(rm.WaitForScreen("Delete OLD.BAS on the board? [y/N] "));
        EXPECT_EQ(board.standIn->Raw(), "") << "nothing is typed before the answer";
        rm.Type(c.answer);
        EXPECT_EQ(rm.Wait(20000), c.deleted ? 0 : 1) << rm.Screen();
        EXPECT_EQ(fs::exists(board.Drive("OLD.BAS")), !c.deleted);
    }
}

// A file of that name here is the user's (often the very file once put there, without the
// board's zero fill): get replaces it only after a yes on a terminal or with --yes, and
// otherwise types nothing at the board.
TEST(BoardFiles, GetReplacesAFileThatIsHereOnlyWhenThatWasMeant) {
    const std::string mine = "10 PRINT \"MINE\"\r\n", theirs = "10 PRINT \"BOARD\"\r\n";
    struct Case {
        const char* label;
        std::vector<std::string> args;
        const char* answer;  // typed at the question on a terminal; nullptr: run from a script
        int status;
        bool replaced;
    };
    const Case cases[] = {
        {"script", {"get", "P.BAS"}, nullptr, 2, false},
        {"script, into the folder holding it", {"get", "P.BAS", "."}, nullptr, 2, false},
        {"script, --yes", {"get", "P.BAS", "--yes"}, nullptr, 0, true},
        {"terminal, no", {"get", "P.BAS"}, "n\r", 1, false},
        {"terminal, nothing", {"get", "P.BAS"}, "\r", 1, false},
        {"terminal, yes", {"get", "P.BAS"}, "yes\r", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Board board;
        WriteFile(board.Drive("P.BAS"), theirs + std::string(128 - theirs.size(), '\0'));
        WriteFile(board.Here("P.BAS"), mine);
        int status = -1;
        if (!c.answer) {
            const CliRun get = board.Run(c.args);
            status = get.exitCode;
            if (status == 2) {
                EXPECT_NE(get.err.find("has no terminal to ask: give --yes to replace it, or another DEST"),
                          std::string::npos)
                    << get.err;
            }
        } else {
            test::TerminalRun get(board.dir.File("here"), board.With(c.args));
            ASSERT_TRUE(get.WaitForScreen("Replace P.BAS with P.BAS from the board? [y/N] ")) << get.Screen();
            EXPECT_EQ(board.standIn->Raw(), "") << "nothing is typed before the answer";
            get.Type(c.answer);
            status = get.Wait(20000);
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(ReadFile(board.Here("P.BAS")), c.replaced ? theirs : mine);
        if (!c.replaced) {
            EXPECT_EQ(board.standIn->Raw(), "") << "nothing is typed";
        }
    }
}

// A port the user may not open (not in the dialout group): the system's reason and what
// to do about it. Run as the user nobody, which needs root to start it.
TEST(BoardPort, APortTheUserMayNotOpenSaysHowToGetAccess) {
    if (::geteuid() != 0 || !rig::Have("runuser")) GTEST_SKIP() << "needs root and runuser to be another user";
    if (test::RunProgram("/", {"runuser", "-u", "nobody", "--", "test", "-x", test::TarnwickBinary()}).exitCode != 0)
        GTEST_SKIP() << "the user nobody cannot run " << test::TarnwickBinary();
    TempFolder dir("no-access");
    fs::permissions(dir.Path(), fs::perms::all);  // nobody may look in; the port itself is root's alone
    rig::PtyPair line(dir.File("tool"), dir.File("board"));
    fs::permissions(fs::canonical(line.A()), fs::perms::owner_read | fs::perms::owner_write);
    const CliRun files =
        test::RunProgram("/", {"runuser", "-u", "nobody", "--", test::TarnwickBinary(), "files", "--port", line.A()});
    EXPECT_EQ(files.exitCode, 1) << files.err;
    EXPECT_NE(files.err.find("does not open: "), std::string::npos) << files.err;
    EXPECT_NE(files.err.find("Permission denied (serial ports usually belong to the group dialout"), std::string::npos)
        << files.err;
    EXPECT_NE(files.err.find("'sudo usermod -aG dialout $USER', then log in again"), std::string::npos) << files.err;
}

// Ctrl-C in the middle of a transfer, either way: the board's side is cancelled (CAN) and
// back at its prompt, and no half file is left here.
TEST(BoardFiles, CtrlCDuringATransferCancelsItAndLeavesTheBoardAtItsPrompt) {
    struct Case {
        std::vector<std::string> args;
        const char* cancelled;  // the stand-in's event
    };
    const Case cases[] = {
        {{"get", "BIG.BIN"}, "sender BIG.BIN cancelled"},
        {{"put", "big.bin", "COPY.BIN"}, "receiver cmm2 COPY.BIN cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Board board({}, 9600);
        WriteFile(board.Drive("BIG.BIN"), rig::RandomBytes(30000, 33));
        WriteFile(board.Here("big.bin"), rig::RandomBytes(30000, 34));
        test::RunningProgram run = test::StartTarnwick(board.dir.Path() / "here", board.With(c.args));
        // Some blocks have gone (ACKed by us, or read by the board).
        ASSERT_TRUE(rig::WaitUntil(
            [&] {
                const std::string raw = board.standIn->Raw();
                return raw.find('\x06') != std::string::npos || raw.size() > 600;
            },
            30000));
        ::kill(run.Pid(), SIGINT);
        const CliRun ended = run.Wait();
        EXPECT_EQ(ended.exitCode, 130) << ended.err;
        EXPECT_TRUE(board.standIn->WaitForEvent(c.cancelled, 10000));
        EXPECT_FALSE(fs::exists(board.Here("BIG.BIN")));
        EXPECT_EQ(ended.err.find("did not come back to its prompt"), std::string::npos) << ended.err;
        EXPECT_EQ(board.Run({"files"}).exitCode, 0);
    }
}

}  // namespace
}  // namespace tarnwick
