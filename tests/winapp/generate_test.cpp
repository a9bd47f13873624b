// The generation request of MERGE CSUB and JOIN CSUB, with the real toolchain running the
// compile and link lines of the batch file the window wrote.
#include <unistd.h>

#include <gtest/gtest.h>

#include "fake_batch_launcher.h"
#include "fake_build_watch.h"
#include "fake_ui.h"
#include "platform/platform.h"
#include "recording_clipboard.h"
#include "support.h"
#include "toolchain/command_lines.h"
#include "winapp/main_window_logic.h"

namespace tarnwick {
namespace {

using test::FakeBatchLauncher;
using test::FakeBuildWatch;
using test::FakeUi;
using test::ReadFile;
using test::RecordingClipboard;
using test::TempFolder;
using test::WriteFile;

constexpr char S = kPathSep;
const std::string kExamples = std::string(TARNWICK_SOURCE_DIR) + S + "examples" + S;
const std::string kMissingElf[] = {"ERROR: File Could Not Be Opened, Re-Load another File!!",
                                   "ERROR: File Could Not Be Opened, Does it Exist!!"};

// An ELF file linked from examples/add.c, as an earlier good build would have left it.
std::string ExampleElf() {
    static const std::string elf = [] {
        static const TempFolder tmp("example-elf");
        const std::string folder = tmp.Folder();
        auto runner = platform::MakeProgramRunner();
        const ProgramRun compile = runner->Run({"arm-none-eabi-gcc", "-c", "-mcpu=cortex-m7", "-mthumb", "-fPIC",
                                                kExamples + "add.c", "-o", folder + "add.o"},
                                               folder);
        const ProgramRun link = runner->Run(
            {"arm-none-eabi-ld", "-n", "-T", std::string(TARNWICK_SOURCE_DIR) + S + "resources" + S + "arm-gcc-link.ld",
             "-o", folder + "add.elf", folder + "add.o"},
            folder);
        EXPECT_TRUE(compile.started && compile.exitCode == 0 && link.started && link.exitCode == 0);
        return folder + "add.elf";
    }();
    return elf;
}

// Stands in for cmd.exe: runs the compile line and, when it succeeded, the link line of
// the batch file with the real toolchain from the build folder, then reports the
// interpreter as still running (it waits for a key at the end of every path).
void RunScript(const std::string& commandLine, const std::string& workFolder, bool runScript) {
    // The batch file in the working folder, or given by its full path.
    const std::string quoted = "cmd.exe /S /C \"\"";
    std::string path = workFolder + "Pellvan.bat";
    if (commandLine.starts_with(quoted) && commandLine.ends_with("\"\""))
        path = commandLine.substr(quoted.size(), commandLine.size() - quoted.size() - 2);
    else
        EXPECT_EQ(commandLine, "cmd.exe /C Pellvan.bat");
    const std::string script = ReadFile(path);
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = script.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(script.substr(start, end - start));
    EXPECT_EQ(lines.size(), 24u);
    if (runScript && lines.size() == 24) {
        auto runner = platform::MakeProgramRunner();
        const ProgramRun compile = runner->Run(SplitWindowsCommandLine(lines[2]), workFolder);
        if (compile.started && compile.exitCode == 0) runner->Run(SplitWindowsCommandLine(lines[10]), workFolder);
    }
}

struct GenerateFixture : ::testing::Test {
    TempFolder tmp{"app"};
    FakeUi ui;
    FakeBatchLauncher launcher;
    bool runScript = true;  // false: the toolchain is started but never ends
    // The build has ended when RunBuild returns (the launcher ran it to the end), unless
    // told the toolchain never stops. Time is virtual.
    FakeBuildWatch watch;
    RecordingClipboard clipboard;
    std::string settingsPath = tmp.File(kSettingsFileName);
    std::string toolchain;  // the "bin" folder, with its separator
    std::string sourceFolder = tmp.File("src") + S;
    std::unique_ptr<MainWindowLogic> dlg;

    void SetUp() override {
        launcher.environment = {};
        launcher.processId = 99;
        launcher.onStart = [this](const std::string& commandLine, const std::string& workFolder) {
            RunScript(commandLine, workFolder, runScript);
        };
        watch.elfOnDisk = true;
        // A toolchain folder as the window expects it: bin/ holding the three files, the
        // linker script also in the build folder, where the linker runs.
        const auto arm = tmp.Path() / "arm";
        std::filesystem::create_directories(arm / "bin");
        std::filesystem::create_symlink(platform::FindOnPath("arm-none-eabi-gcc"), arm / "bin" / "arm-none-eabi-gcc");
        std::filesystem::create_symlink(platform::FindOnPath("arm-none-eabi-ld"), arm / "bin" / "arm-none-eabi-ld");
        const auto script = std::filesystem::path(TARNWICK_SOURCE_DIR) / "resources" / "arm-gcc-link.ld";
        std::filesystem::copy_file(script, arm / "arm-gcc-link.ld");
        std::filesystem::copy_file(script, arm / "bin" / "arm-gcc-link.ld");
        toolchain = arm.string() + S + "bin" + S;
        std::filesystem::create_directories(sourceFolder);
    }

    std::string programFolder;         // MainWindowServices::programFolder
    std::string scriptFallbackFolder;  // MainWindowServices::scriptFallbackFolder

    MainWindowLogic& Open(bool withLauncher = true) {
        MainWindowServices s;
        s.programFolder = programFolder;
        s.scriptFallbackFolder = scriptFallbackFolder;
        s.settingsPath = settingsPath;
        s.launcher = withLauncher ? &launcher : nullptr;
        s.buildWatch = &watch;
        s.clipboard = &clipboard;
        dlg = std::make_unique<MainWindowLogic>(ui, s);
        dlg->OnInitDialog();
        return *dlg;
    }
    void ChooseSource(const std::string& file) {
        ui.fileAnswers.push_back(file);
        dlg->OnSourceFile();
    }
    void ChooseToolchain() {
        ui.folderAnswers.push_back(toolchain.substr(0, toolchain.size() - 1));
        dlg->OnCompilerFolder();
    }
    void AnswerName(std::optional<std::string> name) {
        ui.nameDialog.push_back([name](NameDialogData& d) {
            if (name) d.name = *name;
            return name.has_value();
        });
    }
};

TEST_F(GenerateFixture, MergeBuildsThroughTheBatchFileAndConvertsTheNewElf) {
    std::filesystem::copy_file(kExamples + "add.c", sourceFolder + "add.c");
    Open();
    ChooseToolchain();
    ChooseSource(sourceFolder + "add.c");
    AnswerName("ADDER");
    dlg->OnMergeCsub();

    EXPECT_EQ(ui.boxes, std::vector<std::string>{});
    EXPECT_EQ(dlg->layout, Layout::Merge);
    EXPECT_EQ(dlg->Settings().csubName, "ADDER");
    EXPECT_EQ(dlg->buildFolder, tmp.File("arm") + S);
    EXPECT_EQ(dlg->batchName, "Pellvan.bat");
    const std::string bas = sourceFolder + "add_CSub.bas";
    ASSERT_TRUE(std::filesystem::exists(bas));
    const std::string text = ReadFile(bas);
    EXPECT_NE(text.find("CSUB ADDER"), std::string::npos);
    EXPECT_EQ(dlg->csubFileSize, text.size());
    EXPECT_EQ(ui.texts[MainControl::StatusLine], "Wrote " + bas + " (" + std::to_string(text.size()) + " bytes)");
    EXPECT_EQ(clipboard.text, text);
    EXPECT_EQ(dlg->Settings(), [&] {
        SettingsRecord r;
        LoadSettingsFile(settingsPath, r, PlatformCodePage());
        return r;
    }()) << "the name was saved";

    // JOIN next: no name prompt, the name is kept for the next MERGE. JOIN leaves main,
    // add.c's only function, out: nothing to write, and the MERGE file stays.
    dlg->OnJoinCsub();
    EXPECT_EQ(dlg->layout, Layout::Join);
    EXPECT_EQ(ui.namesShown, std::vector<std::string>{""});
    EXPECT_EQ(dlg->Settings().csubName, "ADDER");
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_TRUE(ui.boxes[0].starts_with("ERROR: Nothing to write: JOIN leaves main out (MERGE keeps it)"))
        << ui.boxes[0];
    EXPECT_EQ(ui.boxes[1], "ERROR: " + bas +
                               " was not written because of the errors above; the file already "
                               "there is left as it was");
    EXPECT_EQ(ReadFile(bas), text);
    EXPECT_EQ(dlg->csubFileSize, 0u);
    ui.boxes.clear();

    AnswerName(std::nullopt);
    dlg->OnMergeCsub();
    EXPECT_EQ(ui.namesShown, (std::vector<std::string>{"", "ADDER"})) << "the prompt shows the last name";
    EXPECT_EQ(launcher.starts, 2) << "Cancel builds nothing";
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(GenerateFixture, AToolchainAsItsInstallerLeftItBuildsWithTheProgramsOwnLinkerScript) {
    // No linker script in the toolchain, a build folder that cannot take the batch file
    // (where Pellvan.bat would go stands a folder, which even root cannot replace).
    std::filesystem::remove(tmp.Path() / "arm" / "arm-gcc-link.ld");
    std::filesystem::remove(tmp.Path() / "arm" / "bin" / "arm-gcc-link.ld");
    std::filesystem::create_directories(tmp.Path() / "arm" / "Pellvan.bat");
    programFolder = tmp.File("program") + S;
    std::filesystem::create_directories(programFolder);
    std::filesystem::copy_file(std::filesystem::path(TARNWICK_SOURCE_DIR) / "resources" / "arm-gcc-link.ld",
                               programFolder + "arm-gcc-link.ld");
    scriptFallbackFolder = tmp.File("temp") + S;
    std::filesystem::create_directories(scriptFallbackFolder);
    std::filesystem::copy_file(kExamples + "add.c", sourceFolder + "add.c");
    Open();
    ChooseToolchain();
    EXPECT_TRUE(ui.boxes.empty()) << "the toolchain folder is taken without its own linker script";
    EXPECT_EQ(dlg->Settings().compilerFolder, toolchain);
    ChooseSource(sourceFolder + "add.c");
    AnswerName("ADDER");
    dlg->OnMergeCsub();

    EXPECT_TRUE(ui.boxes.empty()) << (ui.boxes.empty() ? "" : ui.boxes[0]);
    EXPECT_EQ(launcher.startedFolder, tmp.File("arm") + S) << "the build runs where it always did";
    const std::string script = ReadFile(scriptFallbackFolder + "Pellvan.bat");
    EXPECT_NE(script.find("arm-none-eabi-ld --emit-relocs -L \"" + tmp.File("program") + "\" -n"), std::string::npos)
        << script;
    EXPECT_NE(ReadFile(sourceFolder + "add_CSub.bas").find("CSUB ADDER"), std::string::npos);
}

TEST_F(GenerateFixture, ABatchFileThatCannotBeWrittenAnywhereIsReportedAndNothingRuns) {
    std::filesystem::create_directories(tmp.Path() / "arm" / "Pellvan.bat");
    std::filesystem::copy_file(kExamples + "add.c", sourceFolder + "add.c");
    Open();
    ChooseToolchain();
    ChooseSource(sourceFolder + "add.c");
    dlg->OnJoinCsub();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_TRUE(ui.boxes[0].starts_with("ERROR: The build's batch file could not be written:\n" + tmp.File("arm") + S +
                                        "Pellvan.bat: "))
        << ui.boxes[0];
    EXPECT_EQ(launcher.starts, 0);
    EXPECT_FALSE(std::filesystem::exists(sourceFolder + "add_CSub.bas"));
}

TEST_F(GenerateFixture, AFailedBuildNeverYieldsABasFileFromAnOlderElf) {
    // An ELF from an earlier, good build stands beside a source that no longer compiles.
    WriteFile(sourceFolder + "add.c", "void main(long long *a) { this is not C }\n");
    std::filesystem::copy_file(ExampleElf(), sourceFolder + "add.elf");
    Open();
    ChooseToolchain();
    ChooseSource(sourceFolder + "add.c");
    dlg->csubFileSize = 999;
    dlg->OnJoinCsub();

    // Not the conversion's two messages about a file that cannot be opened.
    EXPECT_EQ(ui.boxes, std::vector<std::string>{std::string("Tarnwick: ") + kBuildFailedMessage});
    EXPECT_FALSE(std::filesystem::exists(sourceFolder + "add.elf"));
    EXPECT_FALSE(std::filesystem::exists(sourceFolder + "add_CSub.bas"));
    EXPECT_EQ(dlg->csubFileSize, 0u);
    EXPECT_TRUE(ui.namesShown.empty());
}

TEST_F(GenerateFixture, ASourceThatIsNoCFileIsNeverRemovedByTheBuild) {
    // SOURCE FILE takes any file after its warning; the build removes <name>.o and
    // <name>.elf first, and each of them may be the chosen file itself.
    for (const std::string chosen : {"keep.o", "keep.elf"}) {
        SCOPED_TRACE(chosen);
        WriteFile(sourceFolder + chosen, "the user's own " + chosen);
        ui = FakeUi();
        Open();
        ChooseToolchain();
        ChooseSource(sourceFolder + chosen);
        dlg->OnJoinCsub();
        EXPECT_EQ(ReadFile(sourceFolder + chosen), "the user's own " + chosen);
        std::filesystem::remove(sourceFolder + chosen);
    }
}

TEST_F(GenerateFixture, MergeCancelledStartsNothingAndSavesNothing) {
    std::filesystem::copy_file(kExamples + "add.c", sourceFolder + "add.c");
    std::filesystem::copy_file(ExampleElf(), sourceFolder + "add.elf");
    SettingsRecord saved;
    saved.sourceFile = sourceFolder + "add.c";
    saved.sourceName = "add";
    saved.sourceFolder = sourceFolder;
    saved.compilerFolder = toolchain;
    saved.csubName = "OLD";
    ASSERT_TRUE(SaveSettingsFile(settingsPath, saved, PlatformCodePage()));
    const std::string before = ReadFile(settingsPath);
    Open();
    AnswerName(std::nullopt);  // Cancel, or Esc
    dlg->OnMergeCsub();

    EXPECT_EQ(ui.namesShown, std::vector<std::string>{"OLD"});
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(ReadFile(settingsPath), before);
    EXPECT_EQ(launcher.starts, 0);
    EXPECT_TRUE(std::filesystem::exists(sourceFolder + "add.elf")) << "the old output is not even removed";
    EXPECT_FALSE(std::filesystem::exists(sourceFolder + "add_CSub.bas"));
}

TEST_F(GenerateFixture, NoCFileChosen) {
    // The ELF path is then ".elf" in the working folder, where there is none.
    ASSERT_FALSE(std::filesystem::exists(".elf"));
    Open();
    ChooseToolchain();
    AnswerName("BLINK");
    dlg->OnMergeCsub();
    EXPECT_EQ(dlg->Settings().csubName, "BLINK");
    EXPECT_EQ(ui.boxes, (std::vector<std::string>{"Tarnwick: C FILE MUST BE SET!!", kMissingElf[0], kMissingElf[1]}));
    EXPECT_EQ(launcher.starts, 0);
}

TEST_F(GenerateFixture, TheNamePromptRefusesANameMMBasicCannotLoadAndAsksAgain) {
    std::filesystem::copy_file(kExamples + "add.c", sourceFolder + "add.c");
    Open();
    ChooseToolchain();
    ChooseSource(sourceFolder + "add.c");
    const std::string saved = ReadFile(settingsPath);
    const struct {
        std::string typed;
        std::string shown;  // the name as the refusal shows it
    } refused[] = {
        {"my file", "my file"},                        // a space
        {"it's", "it's"},                              // a quote
        {"", ""},                                      // nothing
        {"A\r\nPRINT 1", "A\\x0D\\x0APRINT 1"},        // a pasted line break would add BASIC lines
        {std::string(33, 'N'), std::string(33, 'N')},  // one character too many
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.typed);
        ui.boxes.clear();
        ui.namesShown.clear();
        AnswerName(r.typed);
        AnswerName(std::nullopt);  // then Cancel
        dlg->OnMergeCsub();
        const std::string refusal = "Tarnwick: \"" + r.shown +
                                    "\" cannot be a CSUB name: MMBasic takes 1 to 32 characters, a letter or \"_\" "
                                    "first, then letters, digits, \"_\" or \".\"";
        EXPECT_EQ(ui.boxes, std::vector<std::string>{refusal});
        EXPECT_EQ(ui.namesShown, (std::vector<std::string>{"", r.typed})) << "the prompt comes back with the name";
        EXPECT_EQ(launcher.starts, 0) << "nothing is built";
        EXPECT_EQ(dlg->Settings().csubName, "");
        EXPECT_EQ(ReadFile(settingsPath), saved) << "a refused name is not saved";
    }

    // Mended at the second prompt: saved, built, converted under that name.
    ui.boxes.clear();
    AnswerName("my file");
    AnswerName("MY_FILE");
    dlg->OnMergeCsub();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(dlg->Settings().csubName, "MY_FILE");
    EXPECT_EQ(launcher.starts, 1);
    EXPECT_NE(ReadFile(sourceFolder + "add_CSub.bas").find("\r\nCSUB MY_FILE\r\n"), std::string::npos);
}

TEST_F(GenerateFixture, ABuildStillRunningAfterAMinuteIsNotConverted) {
    std::filesystem::copy_file(kExamples + "add.c", sourceFolder + "add.c");
    runScript = false;
    watch.running = {{0, FakeBuildWatch::kNever}};
    Open();
    ChooseToolchain();
    ChooseSource(sourceFolder + "add.c");
    dlg->csubFileSize = 5;
    dlg->OnJoinCsub();
    EXPECT_EQ(ui.boxes, std::vector<std::string>{std::string("Tarnwick: ") + kBuildStillRunningMessage});
    EXPECT_GE(watch.now, 60000u);
    EXPECT_EQ(dlg->csubFileSize, 5u);
    EXPECT_FALSE(std::filesystem::exists(sourceFolder + "add_CSub.bas"));
}

TEST_F(GenerateFixture, AnOutputThatCannotBeWrittenEndsTheRequestAndKeepsTheOldSize) {
    std::filesystem::copy_file(kExamples + "bits.c", sourceFolder + "bits.c");
    std::filesystem::create_directory(sourceFolder + "bits_CSub.bas");  // in the way of the output
    Open();
    ChooseToolchain();
    ChooseSource(sourceFolder + "bits.c");
    dlg->csubFileSize = 777;
    AnswerName("BITS");
    dlg->OnMergeCsub();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_TRUE(ui.boxes[0].starts_with("Tarnwick: ")) << ui.boxes[0];
    EXPECT_EQ(dlg->csubFileSize, 777u);
}

TEST_F(GenerateFixture, WithoutACommandInterpreterTheScriptIsWrittenAndTheLackReported) {
    std::filesystem::copy_file(kExamples + "add.c", sourceFolder + "add.c");
    Open(false);
    ChooseToolchain();
    ChooseSource(sourceFolder + "add.c");
    dlg->OnJoinCsub();
    EXPECT_TRUE(std::filesystem::exists(tmp.File("arm") + S + "Pellvan.bat"));
    EXPECT_EQ(ui.boxes, (std::vector<std::string>{std::string("ERROR: ") + kNoBuildRunnerMessage, kMissingElf[0],
                                                  kMissingElf[1]}));
}

}  // namespace
}  // namespace tarnwick
