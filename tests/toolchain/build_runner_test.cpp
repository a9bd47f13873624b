/*
 * Pins the order in which a build run does its work and what it tells the user at each way out.
 * RunBuild gets its script writer and message sink as callbacks and its process launcher and error
 * box as fakes, so no file is written and no process starts. The writer callback and the launcher
 * append to one shared journal, which lets a test compare the exact sequence of steps. The last
 * three tests need no fixture: they check the command line, environment block and error text as
 * plain strings.
 */
#include "toolchain/build_runner.h"

#include <gtest/gtest.h>

#include <optional>

#include "fake_batch_launcher.h"
#include "recording_reporter.h"

namespace tarnwick {
namespace {

using test::FakeBatchLauncher;
using test::RecordingReporter;

struct RunnerFixture : ::testing::Test {
    FakeBatchLauncher launcher;
    // A reference into the launcher, so script writing and launcher calls land in one list in true
    // order. It must stay declared after launcher, because members are initialised in declaration
    // order.
    std::vector<std::string>& journal = launcher.journal;
    RecordingReporter errorBox;
    std::vector<std::string> messages;
    // Success by default, with both folders equal, which gives the short command line. A test
    // overwrites it to make the write fail.
    Expected<BuildScriptPlace> writeResult = BuildScriptPlace{"C:\\tools\\arm\\", "C:\\tools\\arm\\", "Pellvan.bat"};

    // The callbacks capture this and read writeResult only when called, so a test may change it
    // until RunBuild runs.
    BuildRunnerInputs Inputs(std::string compilerFolder, std::string sourceFile) {
        return {std::move(compilerFolder), std::move(sourceFile),
                [this] {
                    journal.push_back("write script");
                    return writeResult;
                },
                [this](const std::string& text) { messages.push_back(text); }};
    }
};

struct CheckCase {
    const char* compilerFolder;
    const char* sourceFile;
    const char* message;
};

TEST_F(RunnerFixture, ChecksRefuseBeforeAnythingIsWrittenOrStarted) {
    const CheckCase cases[] = {
        {"", "", "COMPILER FOLDER MUST BE SET!!"},
        {"", "C:\\w\\a.c", "COMPILER FOLDER MUST BE SET!!"},
        {"C:\\tools\\arm\\bin\\", "", "C FILE MUST BE SET!!"},
    };
    for (const CheckCase& c : cases) {
        journal.clear();
        messages.clear();
        const ScriptRun run = RunBuild(Inputs(c.compilerFolder, c.sourceFile), launcher, errorBox);
        EXPECT_FALSE(run.started);
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        EXPECT_TRUE(journal.empty()) << "nothing written, nothing started";
    }
    // Never cleared in the loop, so this covers all three cases: refused inputs go to the message
    // callback alone.
    EXPECT_TRUE(errorBox.messages.empty());
}

TEST_F(RunnerFixture, AScriptStillRunningAfterTwoSecondsIsTheNormalCase) {
    // A wait that itself fails is treated like a timeout: the process was created, so the run
    // counts as started.
    for (BatchWait outcome : {BatchWait::TimedOut, BatchWait::Failed}) {
        journal.clear();
        launcher.waitResult = outcome;
        const ScriptRun run = RunBuild(Inputs("C:\\tools\\arm\\bin\\", "C:\\w\\a.c"), launcher, errorBox);
        EXPECT_TRUE(run.started);
        EXPECT_EQ(run.processId, 4242u);
        const std::vector<std::string> expected = {"write script", "environment", "start", "wait 2000",
                                                   "close handles"};
        EXPECT_EQ(journal, expected);
        EXPECT_EQ(launcher.startedCommand, "cmd.exe /C Pellvan.bat");
        EXPECT_EQ(launcher.startedCommand.size(), 22u);
        EXPECT_EQ(launcher.startedFolder, "C:\\tools\\arm\\");
        // The length is passed because the block contains NULs, at which a plain C string would
        // end: 16 + 13 + 10 = 39 bytes, the last NUL closing the block.
        EXPECT_EQ(launcher.startedEnvironment, std::string("PATH=C:\\Windows\0TEMP=C:\\Temp\0myvar=xx\0\0", 39));
    }
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(errorBox.messages.empty());
}

TEST_F(RunnerFixture, AScriptThatEndedWithinTwoSecondsIsReportedAndTheToolStays) {
    launcher.waitResult = BatchWait::Ended;
    launcher.lastError = 0;
    const ScriptRun run = RunBuild(Inputs("C:\\tools\\arm\\bin\\", "C:\\w\\a.c"), launcher, errorBox);
    EXPECT_FALSE(run.started);
    ASSERT_EQ(errorBox.messages.size(), 1u);
    // Not "error 0: Success": the code says nothing about a batch file that did not run.
    EXPECT_EQ(errorBox.messages[0], std::string(kBuildEndedAtOnceMessage) + "\nC:\\tools\\arm\\Pellvan.bat");
    const std::vector<std::string> expected = {"write script", "environment", "start", "wait 2000", "close handles"};
    EXPECT_EQ(journal, expected);
}

TEST_F(RunnerFixture, AProcessThatCannotStartIsReportedWithItsErrorCode) {
    // An empty result makes the fake launcher report that no process was created.
    launcher.waitResult.reset();
    launcher.lastError = 2;
    const ScriptRun run = RunBuild(Inputs("C:\\tools\\arm\\bin\\", "C:\\w\\a.c"), launcher, errorBox);
    EXPECT_FALSE(run.started);
    EXPECT_EQ(errorBox.messages, std::vector<std::string>{
                                     "Run Batch failed with error 2: The system cannot find the file specified.\r\n"});
    EXPECT_TRUE(messages.empty());
}

TEST_F(RunnerFixture, ABatchFileThatCannotBeWrittenStartsNothing) {
    writeResult = Error{"The build's batch file could not be written:\nC:\\tools\\arm\\Pellvan.bat: Access is denied."};
    const ScriptRun run = RunBuild(Inputs("C:\\tools\\arm\\bin\\", "C:\\w\\a.c"), launcher, errorBox);
    EXPECT_FALSE(run.started);
    EXPECT_EQ(errorBox.messages, std::vector<std::string>{writeResult.Error().message});
    // The journal stops after the write: not even the environment is read.
    EXPECT_EQ(journal, std::vector<std::string>{"write script"});
}

TEST(BuildCommandLine, TheFullQuotedPathWhenTheBatchFileLiesElsewhere) {
    EXPECT_EQ(BuildCommandLine({"C:\\t\\", "C:\\t\\", "Pellvan.bat"}), "cmd.exe /C Pellvan.bat");
    const std::string line =
        BuildCommandLine({"C:\\Program Files (x86)\\Arm\\", "C:\\Users\\J\u00f6rg M\u00fcller\\Temp\\", "Pellvan.bat"});
    // With /S, cmd.exe strips only the first and last quote, so the inner pair still protects the
    // spaces and parentheses in the path.
    EXPECT_EQ(line, "cmd.exe /S /C \"\"C:\\Users\\J\u00f6rg M\u00fcller\\Temp\\Pellvan.bat\"\"");
}

TEST(BuildEnvironmentBlock, WithoutAnEnvironmentTheChildSeesMyvarAlone) {
    EXPECT_EQ(BuildEnvironmentBlock({}), std::string("myvar=xx\0\0", 10));
}

TEST(LastErrorMessage, NegativeCodesAreSignedDecimal) {
    EXPECT_EQ(LastErrorMessage("Run Batch", -5, "x"), "Run Batch failed with error -5: x");
}

}  // namespace
}  // namespace tarnwick
