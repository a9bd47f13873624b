// tarnwick config, config set, and merge/join on saved choices: the built program, run in a
// fresh folder.
#include <gtest/gtest.h>

#include "settings/settings.h"
#include "support.h"
#include "toolchain/option_defaults.h"

namespace tarnwick {
namespace {

using test::CliRun;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

// Every TEST_F gets its own fixture and so its own folder. Within one test, successive commands
// share no state but the files in that folder: what `config set` saved is what the next command
// finds.
struct CliFixture : ::testing::Test {
    TempFolder tmp{"app"};

    CliRun Tarnwick(const std::vector<std::string>& args) { return test::RunTarnwick(tmp.Path(), args); }
    // The raw bytes of the settings file, so comparisons cover line ends and empty lines too.
    // HasSettings() tells an absent file apart from one with unexpected contents.
    std::string Settings() { return ReadFile(tmp.File(kSettingsFileName)); }
    bool HasSettings() { return std::filesystem::exists(tmp.File(kSettingsFileName)); }
};

TEST_F(CliFixture, ConfigInAFreshFolderShowsTheDefaults) {
    const CliRun run = Tarnwick({"config"});
    EXPECT_EQ(run.exitCode, 0);
    // Eleven settings are shown, but the settings file has ten lines: the board, last here, is not
    // among them (compare the bytes expected in the next test).
    EXPECT_EQ(run.out,
              std::string("compiler-folder = \nsource-file = \nsource-name = \nsource-folder = \ncsub-name = \n") +
                  "compiler-options = " + kDefaultCompilerOptions + "\nlinker-options = " + kDefaultLinkerOptions +
                  "\nbaud-rate = 115200\ncom-port = COM3\ntest-file = \nboard = cmm2\n");
    EXPECT_FALSE(HasSettings()) << "showing never writes";
}

TEST_F(CliFixture, SetSourceFileWritesTheWholeFileAsTheWindowDoes) {
    WriteFile(tmp.File("blink.c"), "void main(long long *a) { *a = 1; }\n");
    // Both sources must exist before they are named: source-file refuses a missing file with exit
    // code 2, which would hide the check of the extension.
    WriteFile(tmp.File("blink.cpp"), "void main(long long *a) { *a = 1; }\n");
    const CliRun run = Tarnwick({"config", "set", "source-file", "blink.c"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string folder = tmp.Folder();
    // One value given, three printed: the name and the folder are derived from the full path. For
    // blink.c they are "blink" and the folder with its trailing separator. The CSUB name is not
    // derived, and stays empty in the file below.
    EXPECT_EQ(run.out, "source-file = " + folder + "blink.c\nsource-name = blink\nsource-folder = " + folder + "\n");
    // Ten lines in fixed order, each ended by CR LF. The empty ones are the compiler folder
    // (first), the CSUB name (fifth) and the test file (tenth), so an unset value still holds its
    // place.
    EXPECT_EQ(Settings(), "\r\n" + folder + "blink.c\r\nblink\r\n" + folder + "\r\n\r\n" + kDefaultCompilerOptions +
                              "\r\n" + kDefaultLinkerOptions + "\r\n115200\r\nCOM3\r\n\r\n");

    // A wrong extension is only a warning: the text goes to stderr and the exit code stays 0,
    // unlike a missing file.
    const CliRun warned = Tarnwick({"config", "set", "source-file", "blink.cpp"});
    EXPECT_EQ(warned.exitCode, 0);
    EXPECT_EQ(warned.err, "WARNING\nA SOURCE FILE MUST BE a C File (.c)!\n");
    EXPECT_NE(Tarnwick({"config"}).out.find("source-name = blink\n"), std::string::npos);
}

// One `config set` command and what it must do. `args` needs at least four entries, because the
// loop names the row by args[2] and args[3].
struct SetCase {
    std::vector<std::string> args;
    int exitCode;
    // Compared in full, but only in rows that expect exit code 0 and give no `errContains`;
    // elsewhere it is not looked at.
    std::string out;          // expected stdout
    // An empty string is found in any text, so a row that leaves this empty makes no demand on
    // stderr.
    std::string errContains;  // part of stderr
    // Whether a settings file must exist afterwards. A warning can go with true, as in the
    // test-file row; a refusal goes with false.
    bool writes;
};

TEST_F(CliFixture, SetOneFieldWithTheWindowsChecks) {
    std::filesystem::create_directories(tmp.Path() / "half");
    // A folder with the compiler but no linker gets past the "no such folder" check and fails on
    // the missing arm-none-eabi-ld, with exit code 1 instead of the 2 that "nowhere" gives.
    WriteFile(tmp.File("half") + "/arm-none-eabi-gcc", "x");
    const SetCase cases[] = {
        {{"config", "set", "com-port", "COM12"}, 0, "com-port = COM12\nCURRENT: COM12, 115200,8,N,1\n", "", true},
        {{"config", "set", "baud-rate", "9600"}, 0, "baud-rate = 9600\nCURRENT: COM3, 9600,8,N,1\n", "", true},
        {{"config", "set", "baud-rate", "fast"}, 2, "", "baud-rate takes a number", false},
        {{"config", "set", "baud-rate", "921600"}, 0, "baud-rate = 921600\nCURRENT: COM3, 921600,8,N,1\n", "", true},
        {{"config", "set", "baud-rate", "0"},
         2,
         "",
         "baud-rate 0 cannot work: a serial port runs at 50 to 4000000",
         false},
        {{"config", "set", "baud-rate", "1"}, 2, "", "baud-rate 1 cannot work", false},
        // Once cut to 2147483647 and saved.
        {{"config", "set", "baud-rate", "99999999999"}, 2, "", "baud-rate 99999999999 cannot work", false},
        {{"config", "set", "baud-rate", "4000001"}, 2, "", "baud-rate 4000001 cannot work", false},
        {{"config", "set", "csub-name", ""}, 2, "", "\"\" cannot be a CSUB name", false},
        {{"config", "set", "csub-name", "my file"}, 2, "", "\"my file\" cannot be a CSUB name: MMBasic takes", false},
        {{"config", "set", "source-file", "absent.c"}, 2, "", "no such source file: absent.c", false},
        {{"config", "set", "csub-name", "ADDER"}, 0, "csub-name = ADDER\n", "", true},
        {{"config", "set", "linker-options", ""}, 0, "linker-options = \n", "", true},
        {{"config", "set", "compiler-options", "-c -O2"}, 0, "compiler-options = -c -O2\n", "", true},
        {{"config", "set", "test-file", "t.txt"}, 0, "", "A TEST FILE MUST BE a MMBASIC File (.bas)!", true},
        {{"config", "set", "compiler-folder", "half"}, 1, "", "arm-none-eabi-ld IS NOT IN THAT FOLDER!!", false},
        {{"config", "set", "compiler-folder", "nowhere"}, 2, "", "no such folder", false},
        {{"config", "set", "source-file", "nowhere/a.c"}, 2, "", "no such folder", false},
        {{"config", "set", "source-name", "x"}, 2, "", "follows source-file", false},
        {{"config", "set", "csub-name", "A\nB"}, 2, "", "line break", false},
        {{"config", "set", "compiler-options", "-c -O2", "extra"}, 2, "", "one NAME and one VALUE", false},
        {{"config", "set", "port", "COM1"}, 2, "", "no setting named port", false},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.args[2] + " " + c.args[3]);
        // Each row starts from the defaults. Without this, the second row would print COM12 from
        // the first instead of COM3, and HasSettings() could see a file an earlier row wrote.
        // Removing a file that is not there is no error.
        std::filesystem::remove(tmp.File(kSettingsFileName));
        const CliRun run = Tarnwick(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        if (c.exitCode == 0 && c.errContains.empty()) {
            EXPECT_EQ(run.out, c.out);
        }
        EXPECT_NE(run.err.find(c.errContains), std::string::npos) << run.err;
        EXPECT_EQ(HasSettings(), c.writes);
    }
}

TEST_F(CliFixture, ResetPutsTheBuiltInDefaultsBack) {
    WriteFile(tmp.File("blink.c"), "void main(long long *a) { *a = 1; }\n");
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"source-file", "blink.c"}, {"csub-name", "BLINK"}, {"linker-options", "-o"}, {"baud-rate", "9600"}})
        ASSERT_EQ(Tarnwick({"config", "set", name, value}).exitCode, 0) << name;

    // One setting: as DEFAULT and OK in the options dialog; the others stay.
    CliRun run = Tarnwick({"config", "reset", "linker-options"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, std::string("linker-options = ") + kDefaultLinkerOptions + "\n");
    // Starts from the built-in defaults and repeats the choices made above, all but the linker
    // options. Comparing whole files then shows both that "-o" gave way to the default and that no
    // other setting moved.
    SettingsRecord expected;
    expected.sourceFile = tmp.File("blink.c");
    expected.sourceName = "blink";
    expected.sourceFolder = tmp.Folder();
    expected.csubName = "BLINK";
    expected.baudRate = 9600;
    EXPECT_EQ(Settings(), SettingsFileBytes(expected, PlatformCodePage()));

    // The source file takes its two followers along.
    run = Tarnwick({"config", "reset", "source-file"});
    EXPECT_EQ(run.out, "source-file = \nsource-name = \nsource-folder = \n");
    // A follower cannot be reset alone, just as it cannot be set alone: it would no longer match
    // source-file.
    EXPECT_EQ(Tarnwick({"config", "reset", "source-name"}).exitCode, 2);

    // All of them, from a file that is no settings file at all.
    WriteFile(tmp.File(kSettingsFileName), std::string("\x7F"
                                                       "ELF\x01\x01\x01\0",
                                                       8));
    // Exit code 1, not 2: the command is well formed, but the file it has to build on cannot be
    // read.
    EXPECT_EQ(Tarnwick({"config", "reset", "csub-name"}).exitCode, 1) << "one field needs the others readable";
    // Resetting everything needs nothing from the old file, so it works where the single reset
    // just failed, and leaves a file of pure defaults.
    run = Tarnwick({"config", "reset"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Settings(), SettingsFileBytes(SettingsRecord{}, PlatformCodePage()));
}

TEST_F(CliFixture, MergeAndJoinTakeTheSavedChoicesAndFlagsWinForOneRun) {
    std::filesystem::copy_file(std::string(TARNWICK_SOURCE_DIR) + "/examples/add.c", tmp.File("add.c"));
    ASSERT_EQ(Tarnwick({"merge"}).exitCode, 2) << "nothing saved, nothing given";

    ASSERT_EQ(Tarnwick({"config", "set", "source-file", "add.c"}).exitCode, 0);
    ASSERT_EQ(Tarnwick({"config", "set", "csub-name", "ADDER"}).exitCode, 0);
    // Taken after both choices are saved, as the baseline that the run with --name must leave
    // unchanged byte for byte.
    const std::string saved = Settings();

    CliRun run = Tarnwick({"merge"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The line breaks on both sides make this match a whole line, so a longer name that merely
    // begins with ADDER would not pass.
    EXPECT_NE(ReadFile(tmp.File("add_CSub.bas")).find("\r\nCSUB ADDER\r\n"), std::string::npos);

    // The source still comes from the saved settings; only the name is overridden. The same .bas
    // file is written again, now with OTHER in place of ADDER.
    run = Tarnwick({"merge", "--name", "OTHER"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(ReadFile(tmp.File("add_CSub.bas")).find("\r\nCSUB OTHER\r\n"), std::string::npos);
    EXPECT_EQ(Settings(), saved) << "flags are not saved";

    // Saved linker options that cannot link: the build fails, a flag mends this run only.
    ASSERT_EQ(Tarnwick({"config", "set", "linker-options", "--no-such-option -o"}).exitCode, 0);
    // `config set` took the options without trying them, so the mistake shows only here, as a
    // failed build (1) and not as wrong usage (2).
    EXPECT_EQ(Tarnwick({"merge"}).exitCode, 1);
    // The flag replaces the saved options as a whole; were it added to them, --no-such-option
    // would still stop the link.
    run = Tarnwick({"merge", "--linker-options", kDefaultLinkerOptions});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(Tarnwick({"config"}).out.find("linker-options = --no-such-option -o\n"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick
