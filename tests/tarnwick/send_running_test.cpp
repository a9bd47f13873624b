// tarnwick send to a board whose program is running: found at the prompt's wait, before
// anything is typed but the CR that asks for the prompt, and said as files says it.
#include <gtest/gtest.h>

#include <filesystem>

#include "rig.h"
#include "support.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::TempFolder;
using test::WriteFile;

TEST(SendToARunningProgram, NothingIsSentAndTheUserIsToldWhy) {
    for (const bool picomite : {false, true}) {
        SCOPED_TRACE(picomite ? "PicoMite" : "CMM2");
        TempFolder dir("send-running");
        rig::PtyPair tool(dir.File("tool"), dir.File("tool-far"));
        rig::StandInOptions options;
        options.running = true;
        options.picomite = picomite;
        fs::create_directories(dir.Path() / "board");
        rig::StandIn standIn(tool.B(), dir.File("board"), options);
        WriteFile(dir.Path() / "x_CSub.bas", "CSUB X\r\n    00000000\r\n    47704770\r\nEND CSUB\r\n");
        std::vector<std::string> args = {"send", "x_CSub.bas", "--run", "--port", tool.A()};
        if (picomite) args.insert(args.end(), {"--board", "picomite"});
        const CliRun run = test::RunTarnwick(dir.Path(), args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("tarnwick: the board on " + tool.A() + " shows no prompt \"> \": a program is running"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find("Did NOT Respond"), std::string::npos) << run.err;
        const std::string raw = standIn.Raw();
        EXPECT_EQ(raw.find_first_not_of('\r'), std::string::npos) << "typed: " << raw;
        EXPECT_FALSE(fs::exists(dir.Path() / "board" / "x_CSub.bas"));
    }
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// A .bas file the command line built records its board: send takes that board over the
// saved one, warns when the board on the port is another, and warns when --board says
// another than the file.
TEST(SendOfARecordedFile, TheRecordedBoardIsTheOneCheckedOnThePort) {
    const struct {
        const char* label;
        bool picomiteOnPort;
        std::vector<std::string> extra;
        std::string said;  // "" for no warning at all
    } cases[] = {
        {"a PicoMite file to a CMM2",
         false,
         {},
         "the CMM2 (cmm2), not the PicoMite (picomite) (as x_CSub.bas records): the CSUB would fault or do wrong"},
        {"a PicoMite file to a PicoMite", true, {}, ""},
        {"--board says another",
         true,
         {"--board", "cmm2"},
         "warning: x_CSub.bas was built for the PicoMite (picomite), not for the CMM2 (--board cmm2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempFolder dir("send-recorded");
        rig::PtyPair tool(dir.File("tool"), dir.File("tool-far"));
        rig::StandInOptions options;
        options.picomite = c.picomiteOnPort;
        fs::create_directories(dir.Path() / "board");
        rig::StandIn standIn(tool.B(), dir.File("board"), options);
        WriteFile(dir.Path() / "x_CSub.bas",
                  "'File x_CSub.bas Written now \r\n' Built by tarnwick for board picomite (the PicoMite)\r\nCSUB X\r\n"
                  "    00000000\r\n    47704770\r\nEND CSUB\r\n");
        std::vector<std::string> args = {"send", "x_CSub.bas", "--port", tool.A()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        test::CliOptions state;
        state.environment = {"XDG_STATE_HOME=" + dir.File("state")};
        const CliRun run = test::RunTarnwick(dir.Path(), args, state);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        if (c.said.empty()) {
            EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
        } else {
            EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        }
        // What was sent is remembered for term and where.
        EXPECT_NE(test::ReadFile(dir.Path() / "state" / "tarnwick" / "sent-csubs.txt").find("x_CSub.bas\tX\t"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace tarnwick
