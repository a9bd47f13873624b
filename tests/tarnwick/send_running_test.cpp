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
