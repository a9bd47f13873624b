/*
 * Checks RunBuild and its two text helpers without starting a real process. The fakes write their
 * main calls into one shared Journal, so a test can compare the order of steps across objects. A
 * test sets waitResult and lastError to choose the outcome, then examines the journal, the
 * messages and the error box. The cases cover refused inputs, a script still running after the
 * wait, one that ended early and one that could not start.
 */
#include "build/build_runner.h"

#include <gtest/gtest.h>

#include <optional>

namespace tarnwick {
namespace {

// ExitProcess must not return; the fake leaves by throwing this.
struct ProcessEnded {
    std::int32_t code;
};

struct Journal {
    std::vector<std::string> events;
};

class FakeProcess final : public BatchProcess {
public:
    FakeProcess(Journal& journal, BatchWait result, std::uint32_t id) : m_Journal(journal), m_Result(result), m_Id(id) {}
    // Records the moment RunBuild lets the process object go, which stands for closing its
    // handles.
    ~FakeProcess() override { m_Journal.events.push_back("close handles"); }
    BatchWait WaitForExit(std::uint32_t ms) override {
        m_Journal.events.push_back("wait " + std::to_string(ms));
        return m_Result;
    }
    std::uint32_t ProcessId() const override { return m_Id; }

private:
    Journal& m_Journal;
    BatchWait m_Result;
    std::uint32_t m_Id;
};

class FakeLauncher final : public BatchLauncher {
public:
    explicit FakeLauncher(Journal& journal) : m_Journal(journal) {}

    std::vector<std::string> EnvironmentStrings() override {
        m_Journal.events.push_back("environment");
        return environment;
    }
    std::unique_ptr<BatchProcess> Start(const std::string& commandLine, const std::string& workFolder,
                                        const std::string& environmentBlock) override {
        m_Journal.events.push_back("start");
        startedCommand = commandLine;
        startedFolder = workFolder;
        startedEnvironment = environmentBlock;
        // An empty waitResult makes Start return null, after the call and its arguments are
        // already recorded.
        if (!waitResult) return nullptr;
        return std::make_unique<FakeProcess>(m_Journal, *waitResult, 4242);
    }
    std::int32_t LastErrorCode() override { return lastError; }
    std::string SystemErrorText(std::int32_t code) override {
        // Both texts end in CR LF, as the system's own messages do, and the expected error box
        // texts keep it.
        return code == 2 ? "The system cannot find the file specified.\r\n" : "The operation completed successfully.\r\n";
    }
    [[noreturn]] void ExitProcess(std::int32_t code) override {
        m_Journal.events.push_back("exit " + std::to_string(code));
        // Throwing satisfies [[noreturn]] and unwinds RunBuild, so the test can catch the exit
        // code.
        throw ProcessEnded{code};
    }

    std::vector<std::string> environment{"PATH=C:\\Windows", "TEMP=C:\\Temp"};
    std::optional<BatchWait> waitResult = BatchWait::TimedOut;  // nothing: Start fails
    std::int32_t lastError = 0;
    std::string startedCommand, startedFolder, startedEnvironment;

private:
    Journal& m_Journal;
};

class RecordingErrorBox final : public ErrorReporter {
public:
    void ShowError(const std::string& message) override { shown.push_back(message); }
    std::vector<std::string> shown;
};

struct RunnerFixture : ::testing::Test {
    // Must be declared before launcher, which takes a reference to it on construction.
    Journal journal;
    FakeLauncher launcher{journal};
    RecordingErrorBox errorBox;
    std::vector<std::string> messages;

    BuildRunnerInputs Inputs(std::string compilerFolder, std::string sourceFile) {
        // The two callbacks show how far RunBuild got: the first records the script being written
        // and returns a fixed place, the second collects what the user would be told.
        return {std::move(compilerFolder), std::move(sourceFile),
                [this] {
                    journal.events.push_back("write script");
                    return BuildScriptPlace{"C:\\tools\\arm\\", "Pellvan.bat"};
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
    // With both paths empty only the compiler folder message is expected, so that check must come
    // first and end the call.
    const CheckCase cases[] = {
        {"", "", "COMPILER FOLDER MUST BE SET!!"},
        {"", "C:\\w\\a.c", "COMPILER FOLDER MUST BE SET!!"},
        {"C:\\tools\\arm\\bin\\", "", "C FILE MUST BE SET!!"},
    };
    for (const CheckCase& c : cases) {
        journal.events.clear();
        messages.clear();
        const ScriptRun run = RunBuild(Inputs(c.compilerFolder, c.sourceFile), launcher, errorBox);
        EXPECT_FALSE(run.started);
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        EXPECT_TRUE(journal.events.empty()) << "nothing written, nothing started";
    }
    EXPECT_TRUE(errorBox.shown.empty());
}

TEST_F(RunnerFixture, AScriptStillRunningAfterTwoSecondsIsTheNormalCase) {
    // A failed wait is treated like a timeout: either way the build counts as started. The journal
    // is cleared per round because both rounds share one fixture.
    for (BatchWait outcome : {BatchWait::TimedOut, BatchWait::Failed}) {
        journal.events.clear();
        launcher.waitResult = outcome;
        const ScriptRun run = RunBuild(Inputs("C:\\tools\\arm\\bin\\", "C:\\w\\a.c"), launcher, errorBox);
        EXPECT_TRUE(run.started);
        EXPECT_EQ(run.processId, 4242u);
        const std::vector<std::string> expected = {"write script", "environment", "start", "wait 2000",
                                                   "close handles"};
        EXPECT_EQ(journal.events, expected);
        EXPECT_EQ(launcher.startedCommand, "cmd.exe /C Pellvan.bat");
        EXPECT_EQ(launcher.startedCommand.size(), 22u);
        EXPECT_EQ(launcher.startedFolder, "C:\\tools\\arm\\");
        // Each entry ends in a zero and one more closes the block: 16 + 13 + 9 + 1 = 39. The
        // explicit length is needed because the text contains zeros.
        EXPECT_EQ(launcher.startedEnvironment,
                  std::string("PATH=C:\\Windows\0TEMP=C:\\Temp\0myvar=xx\0\0", 39));
    }
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(errorBox.shown.empty());
}

TEST_F(RunnerFixture, AScriptThatEndedWithinTwoSecondsEndsTheTool) {
    launcher.waitResult = BatchWait::Ended;
    launcher.lastError = 0;
    try {
        RunBuild(Inputs("C:\\tools\\arm\\bin\\", "C:\\w\\a.c"), launcher, errorBox);
        // Reached only if ExitProcess was not called, since the fake always throws.
        FAIL() << "RunBuild returned";
    } catch (const ProcessEnded& e) {
        EXPECT_EQ(e.code, 0);
    }
    EXPECT_EQ(errorBox.shown,
              std::vector<std::string>{"Run Batch failed with error 0: The operation completed successfully.\r\n"});
    // The fake's ExitProcess leaves by an exception, which closes the handles on its way out.
    const std::vector<std::string> expected = {"write script", "environment", "start", "wait 2000", "exit 0"};
    EXPECT_EQ(std::vector<std::string>(journal.events.begin(), journal.events.begin() + 5), expected);
}

TEST_F(RunnerFixture, AProcessThatCannotStartEndsTheToolWithItsErrorCode) {
    // Start now returns null, so there is no process to wait for, and the 2 from LastErrorCode
    // must become both the number in the message and the exit code.
    launcher.waitResult.reset();
    launcher.lastError = 2;
    try {
        RunBuild(Inputs("C:\\tools\\arm\\bin\\", "C:\\w\\a.c"), launcher, errorBox);
        FAIL() << "RunBuild returned";
    } catch (const ProcessEnded& e) {
        EXPECT_EQ(e.code, 2);
    }
    EXPECT_EQ(errorBox.shown,
              std::vector<std::string>{"Run Batch failed with error 2: The system cannot find the file specified.\r\n"});
    EXPECT_TRUE(messages.empty());
}

TEST(BuildEnvironmentBlock, WithoutAnEnvironmentTheChildSeesMyvarAlone) {
    // Eight characters, the entry's own zero and the closing zero make 10.
    EXPECT_EQ(BuildEnvironmentBlock({}), std::string("myvar=xx\0\0", 10));
}

TEST(LastErrorMessage, NegativeCodesAreSignedDecimal) {
    EXPECT_EQ(LastErrorMessage("Run Batch", -5, "x"), "Run Batch failed with error -5: x");
}

}  // namespace
}  // namespace tarnwick
