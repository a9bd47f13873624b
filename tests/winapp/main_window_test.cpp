/*
 * Google Test cases that drive MainWindowLogic without a real window: handlers are called
 * directly, while a FakeUi supplies scripted answers and records labels, boxes, enabled states and
 * requests. A typical case plants a settings file, calls Open, queues an answer, calls a handler,
 * then compares three places: the fake screen, the settings in memory and the file on disk.
 * Settings files and services must be in place before Open, and answers must be queued before the
 * handler that uses them. PortSetupData is also tested by itself, and RecordingTransfer takes the
 * place of the serial channel to show what is sent and when it is closed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "fake_ui.h"
#include "support.h"
#include "winapp/main_window_logic.h"

namespace tarnwick {
namespace {

using test::FakeUi;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

constexpr char S = kPathSep;
// The text shown for an untouched SettingsRecord. The tail ",8,N,1" is fixed; only the port and
// the baud rate vary, as in "CURRENT: COM7, 9600,8,N,1".
const std::string kPortLineDefault = "CURRENT: COM3, 115200,8,N,1";

// A window over a settings file in its own temporary folder.
struct WindowFixture : ::testing::Test {
    // The member order matters. Members are built from top to bottom, so settingsPath can use tmp
    // and services can use settingsPath. The window comes last and is therefore destroyed first,
    // while the ui and services it was built with still exist.
    TempFolder tmp{"app"};
    FakeUi ui;
    std::string settingsPath = tmp.File(kSettingsFileName);
    MainWindowServices services = [this] {
        MainWindowServices s;
        s.settingsPath = settingsPath;
        return s;
    }();
    std::unique_ptr<MainWindowLogic> dlg;

    MainWindowLogic& Open() {
        // The services are handed over here, so a test that changes them must do so before Open.
        // On a second Open the new window is built before the old one is destroyed, and
        // OnInitDialog runs after both.
        dlg = std::make_unique<MainWindowLogic>(ui, services);
        dlg->OnInitDialog();
        return *dlg;
    }
    bool SettingsWritten() const { return std::filesystem::exists(settingsPath); }
    // Reads the file back from disk instead of asking the window, so a handler that changed only
    // its memory is caught. A missing or unreadable file fails the test but does not stop it, and
    // whatever r then holds is returned.
    SettingsRecord SavedSettings() const {
        SettingsRecord r;
        EXPECT_TRUE(LoadSettingsFile(settingsPath, r, PlatformCodePage()));
        return r;
    }
    // A settings file that a handler must leave alone.
    void PlantSettings(const SettingsRecord& r) { ASSERT_TRUE(SaveSettingsFile(settingsPath, r, PlatformCodePage())); }
    // The files hold just "x" because the folder check is about names. An empty list gives an
    // existing but empty folder. The returned path has no trailing separator, which is why the
    // accepted case expects folder + S.
    std::string MakeFolder(const std::string& name, const std::vector<std::string>& files) {
        const std::string folder = tmp.File(name);
        std::filesystem::create_directories(folder);
        for (const std::string& f : files) WriteFile(folder + S + f, "x");
        return folder;
    }
};

TEST_F(WindowFixture, FirstStartWithoutASettingsFile) {
    Open();
    EXPECT_EQ(ui.texts[MainControl::CompilerFolderLabel], "");
    EXPECT_EQ(ui.texts[MainControl::SourceFileLabel], "");
    EXPECT_EQ(ui.texts[MainControl::TestFileLabel], "");
    EXPECT_EQ(ui.texts[MainControl::PortText], kPortLineDefault);
    // at() throws for a control that was never set, so this also proves that OnInitDialog disabled
    // the button. Indexing with [] would add a false entry and pass either way.
    EXPECT_FALSE(ui.enabled.at(MainControl::RunOnLoadButton));
    EXPECT_EQ(dlg->Settings().compilerOptions, kDefaultCompilerOptions);
    EXPECT_EQ(dlg->Settings().linkerOptions, kDefaultLinkerOptions);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_FALSE(SettingsWritten()) << "loading never creates the file";
}

TEST_F(WindowFixture, StartShowsTheSavedChoices) {
    SettingsRecord saved;
    saved.compilerFolder = "/opt/arm/bin/";
    saved.sourceFile = "/w/blink.c";
    saved.testFile = "/w/t.bas";
    saved.comPort = "COM7";
    saved.baudRate = 9600;
    PlantSettings(saved);
    Open();
    EXPECT_EQ(ui.texts[MainControl::CompilerFolderLabel], "/opt/arm/bin/");
    EXPECT_EQ(ui.texts[MainControl::SourceFileLabel], "/w/blink.c");
    EXPECT_EQ(ui.texts[MainControl::TestFileLabel], "/w/t.bas");
    // The baud rate is a number in the record, so this covers its conversion to text as well as
    // the port name.
    EXPECT_EQ(ui.texts[MainControl::PortText], "CURRENT: COM7, 9600,8,N,1");
}

// --- COMPLILER FOLDER ---

struct FolderCase {
    const char* what;
    // The files that exist in the folder; a name left out here is one the handler should find
    // missing.
    std::vector<std::string> files;
    const char* message;  // nullptr: accepted
};

TEST_F(WindowFixture, CompilerFolderChecksTheThreeFilesInOrder) {
    const std::string gcc = ToolchainFileName(0), ld = ToolchainFileName(1), script = ToolchainFileName(2);
    const FolderCase cases[] = {
        {"all three", {gcc, ld, script}, nullptr},
        {"no linker", {gcc, script}, "IS NOT IN THAT FOLDER!!"},
        {"nothing", {}, "IS NOT IN THAT FOLDER!!"},
        {"no linker script", {gcc, ld}, "IS NOT IN THAT FOLDER!!"},
    };
    // Runs parallel to cases: entry n is the first missing file when they are checked as compiler,
    // linker, script. For "nothing" all three are absent, yet only gcc is named, which shows that
    // the check stops at the first miss.
    const std::string expectedMissing[] = {"", ld, gcc, script};
    int n = 0;
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to be read before n++ in the next statement, or each case would be compared with its
        // neighbour's file.
        const std::string missing = expectedMissing[n];
        const std::string folder = MakeFolder("tc" + std::to_string(n++), c.files);
        // A recognisable earlier folder, so that a rejected choice can be told apart from both an
        // empty setting and the new folder.
        SettingsRecord previous;
        previous.compilerFolder = "/previous/bin/";
        PlantSettings(previous);
        // Drops what the previous case recorded; otherwise the request count of 1 and the exact
        // box list would fail from the second case on. Assigning keeps the same ui object, so the
        // window still open from the last pass keeps a valid one.
        ui = FakeUi();
        Open();
        ui.folderAnswers.push_back(folder);
        dlg->OnCompilerFolder();
        ASSERT_EQ(ui.folderRequests.size(), 1u);
        EXPECT_EQ(ui.folderRequests[0].first, "Select Compliler & Linker Folder");
        EXPECT_EQ(ui.folderRequests[0].second, kPickerStartFolder);
        if (!c.message) {
            EXPECT_EQ(dlg->Settings().compilerFolder, folder + S);
            EXPECT_TRUE(ui.boxes.empty());
            EXPECT_EQ(ui.texts[MainControl::CompilerFolderLabel], folder + S);
            EXPECT_EQ(SavedSettings().compilerFolder, folder + S);
        } else {
            EXPECT_EQ(ui.boxes, std::vector<std::string>{"Tarnwick: " + missing + " IS NOT IN THAT FOLDER!!"});
            EXPECT_EQ(ui.texts[MainControl::CompilerFolderLabel], "/previous/bin/");
            EXPECT_EQ(SavedSettings(), previous) << "the file is not rewritten";
            // Nor does a later save or build take up the rejected folder.
            EXPECT_EQ(dlg->Settings().compilerFolder, "/previous/bin/");
            // An accepted source file makes the handler save the whole record, which would carry a
            // rejected folder to disk if it were still held in memory.
            ui.fileAnswers.push_back("/w/a.c");
            dlg->OnSourceFile();
            EXPECT_EQ(SavedSettings().compilerFolder, "/previous/bin/");
        }
    }
    // Written out as literals because the cases above take the names from ToolchainFileName itself
    // and would follow a change unnoticed. The linker carries the platform's executable suffix,
    // the script does not.
    EXPECT_EQ(ToolchainFileName(2), "arm-gcc-link.ld");
    EXPECT_EQ(ToolchainFileName(1), std::string("arm-none-eabi-ld") + kExecutableSuffix);
}

TEST_F(WindowFixture, CancelledFolderPickerChangesNothing) {
    Open();
    // nullopt is the fake's way of saying the user cancelled. The settings file must not even be
    // created then.
    ui.folderAnswers.push_back(std::nullopt);
    dlg->OnCompilerFolder();
    EXPECT_EQ(dlg->Settings().compilerFolder, "");
    EXPECT_FALSE(SettingsWritten());
    EXPECT_TRUE(ui.boxes.empty());
}

// --- SOURCE FILE ---

struct SourceCase {
    // chosen is the dialog's answer; name and folder are the parts expected from it, and warned
    // tells whether the extension warning appears. A warning does not reject the file.
    std::string chosen;
    std::string name;
    std::string folder;
    bool warned;
};

TEST_F(WindowFixture, SourceFileSetsPathNameAndFolder) {
    const std::string w = std::string(1, S) + "work" + S;
    // Only the last extension is cut off, so "lib.test.c" gives "lib.test". The warning is
    // case-sensitive but the cut is not: "blink.C" warns and still gives "blink". Without a
    // separator the folder is the whole text plus one, so "c" gives the name "c" and the folder
    // "c" + S.
    const SourceCase cases[] = {
        {w + "blink.c", "blink", w, false},
        {w + "blink.C", "blink", w, true},
        {w + "lib.test.c", "lib.test", w, false},
        {w + "noext", "noext", w, true},
        {w + "my dir" + S + "a.c", "a", w + "my dir" + S, false},
        {"c", "c", std::string("c") + S, true},  // no separator, too short to end in ".c"
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.chosen);
        // Each pass starts from the defaults, and the file read back below must have been written
        // by this pass. Removing a file that is not there is no error.
        std::filesystem::remove(settingsPath);
        ui = FakeUi();
        Open();
        ui.fileAnswers.push_back(c.chosen);
        dlg->OnSourceFile();
        EXPECT_EQ(dlg->Settings().sourceFile, c.chosen);
        EXPECT_EQ(dlg->Settings().sourceName, c.name);
        EXPECT_EQ(dlg->Settings().sourceFolder, c.folder);
        EXPECT_EQ(ui.texts[MainControl::SourceFileLabel], c.chosen);
        EXPECT_EQ(ui.boxes, c.warned
                                ? std::vector<std::string>{"Tarnwick: WARNING\nA SOURCE FILE MUST BE a C File (.c)!"}
                                : std::vector<std::string>{});
        const SettingsRecord saved = SavedSettings();
        EXPECT_EQ(saved.sourceFile, c.chosen);
        EXPECT_EQ(saved.sourceName, c.name);
        EXPECT_EQ(saved.sourceFolder, c.folder);
        ASSERT_EQ(ui.fileRequests.size(), 1u);
        EXPECT_EQ(ui.fileRequests[0].defaultExtension, "c");
        EXPECT_EQ(ui.fileRequests[0].initialName, "*.c");
        EXPECT_EQ(ui.fileRequests[0].filter, "C Files (*.c)|*.c|All Files (*.*)|*.*||");
    }
}

TEST_F(WindowFixture, ChoosingASourceWithoutAFileCreatesTheWholeFile) {
    Open();
    const std::string chosen = std::string(1, S) + "work" + S + "blink.c";
    ui.fileAnswers.push_back(chosen);
    dlg->OnSourceFile();
    const std::string folder = std::string(1, S) + "work" + S;
    // Pins the file format byte by byte: ten lines, each ended by CR LF. Unset fields still take
    // up a line (the first, fifth and tenth here), since values are known by position alone. The
    // baud rate comes before the port.
    EXPECT_EQ(ReadFile(settingsPath), "\r\n" + chosen + "\r\nblink\r\n" + folder + "\r\n\r\n" +
                                          kDefaultCompilerOptions + "\r\n" + kDefaultLinkerOptions +
                                          "\r\n115200\r\nCOM3\r\n\r\n");
}

TEST_F(WindowFixture, CancelledSourceDialogChangesNothing) {
    Open();
    ui.fileAnswers.push_back(std::nullopt);
    dlg->OnSourceFile();
    EXPECT_EQ(dlg->Settings().sourceFile, "");
    EXPECT_FALSE(SettingsWritten());
}

TEST_F(WindowFixture, ASettingsFileThatCannotBeWrittenIsReportedAndTheChoiceKept) {
    // The parent folder is never created, so opening the file for writing fails with ENOENT.
    // Loading from the same path must stay silent, because the box list below holds just the save
    // message.
    services.settingsPath = tmp.File("no-such-folder") + S + kSettingsFileName;
    Open();
    ui.fileAnswers.push_back("/w/a.c");
    dlg->OnSourceFile();
    // The message names neither the file nor a reason: both follow on their own line.
    EXPECT_EQ(ui.boxes, std::vector<std::string>{std::string("Tarnwick: Problem Opening Config.txt in save mode!!\n") +
                                                 services.settingsPath + ": " + std::strerror(ENOENT)});
    EXPECT_EQ(dlg->Settings().sourceFile, "/w/a.c");

    // Said once: every later choice would say it again.
    ui.boxes.clear();
    ui.fileAnswers.push_back("/w/b.c");
    dlg->OnSourceFile();
    EXPECT_TRUE(ui.boxes.empty());
    // The repeated failure is silent, but the choice must still take effect in memory.
    EXPECT_EQ(dlg->Settings().sourceFile, "/w/b.c");
}

TEST_F(WindowFixture, ADamagedSettingsFileIsReportedAndTheDefaultsUsedUntilAChoiceIsMade) {
    // Three lines of binary junk: half-read values would build the wrong source.
    static const char kJunk[] = "C:\\x\\blink.c\r\n\x01\x02\0\xff\r\nblink\r\n";
    // The length is given because the junk contains a zero byte, at which a plain C string
    // conversion would stop. The 1 taken off is the literal's own terminator.
    const std::string junk(kJunk, sizeof kJunk - 1);
    WriteFile(settingsPath, junk);
    Open();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0], "Tarnwick: " + settingsPath + " line 2 holds the byte 0x01, which is not text\n" +
                               kDamagedSettingsMessage);
    EXPECT_EQ(dlg->Settings(), SettingsRecord{}) << "the built-in choices, nothing half-read";
    EXPECT_EQ(ui.texts[MainControl::SourceFileLabel], "");
    EXPECT_EQ(ReadFile(settingsPath), junk) << "not saved back by starting";

    ui.fileAnswers.push_back("/w/a.c");
    dlg->OnSourceFile();
    EXPECT_EQ(SavedSettings().sourceFile, "/w/a.c") << "a choice saves the whole record";
}

// --- SELECT FILE and ADD TEST CODE ---

TEST_F(WindowFixture, TestFileIsTakenWithAWarningWhenNotBas) {
    // The extension must match exactly, so "/w/test.BAS" is warned about just like "/w/ab", which
    // has none. All three are stored and saved all the same.
    for (const std::string chosen : {"/w/test.bas", "/w/ab", "/w/test.BAS"}) {
        SCOPED_TRACE(chosen);
        std::filesystem::remove(settingsPath);
        ui = FakeUi();
        Open();
        ui.fileAnswers.push_back(chosen);
        dlg->OnSelectTestFile();
        EXPECT_EQ(dlg->Settings().testFile, chosen);
        EXPECT_EQ(ui.texts[MainControl::TestFileLabel], chosen);
        EXPECT_EQ(SavedSettings().testFile, chosen);
        const bool warned = chosen != "/w/test.bas";
        EXPECT_EQ(ui.boxes,
                  warned ? std::vector<std::string>{"Tarnwick: WARNING\nA TEST FILE MUST BE a MMBASIC File (.bas)!"}
                         : std::vector<std::string>{});
        EXPECT_EQ(ui.fileRequests.at(0).defaultExtension, "bas");
        EXPECT_EQ(ui.fileRequests.at(0).initialName, "*.bas");
        EXPECT_EQ(ui.fileRequests.at(0).filter, "C Files (*.bas)|*.bas|All Files (*.*)|*.*||");
    }
}

TEST_F(WindowFixture, AddTestCodeWithoutATestFile) {
    Open();
    ui.checked[MainControl::AddTestCodeButton] = true;  // the box toggles itself before the handler
    dlg->OnAddTestCode();
    EXPECT_EQ(ui.boxes, std::vector<std::string>{"Tarnwick: Test File Path Must be set first!"});
    EXPECT_FALSE(ui.enabled[MainControl::RunOnLoadButton]);
    // Clearing the box needs no test file, so the count stays at the one message from ticking it.
    ui.checked[MainControl::AddTestCodeButton] = false;
    dlg->OnAddTestCode();
    EXPECT_EQ(ui.boxes.size(), 1u);
    EXPECT_FALSE(ui.enabled[MainControl::RunOnLoadButton]);
    EXPECT_FALSE(SettingsWritten());
}

TEST_F(WindowFixture, AddTestCodeEnablesRunOnLoadOnceATestFileIsSet) {
    Open();
    ui.fileAnswers.push_back("/w/t.bas");
    dlg->OnSelectTestFile();
    EXPECT_FALSE(ui.enabled[MainControl::RunOnLoadButton]) << "choosing the file touches no box";
    ui.checked[MainControl::AddTestCodeButton] = true;
    dlg->OnAddTestCode();
    EXPECT_TRUE(ui.enabled[MainControl::RunOnLoadButton]);
    // Run-on-load follows the box in both directions: clearing it disables the button again,
    // without a message.
    ui.checked[MainControl::AddTestCodeButton] = false;
    dlg->OnAddTestCode();
    EXPECT_FALSE(ui.enabled[MainControl::RunOnLoadButton]);
    EXPECT_TRUE(ui.boxes.empty());
}

// --- CHANGE OPTIONS ---

struct OptionsCase {
    const char* what;
    // Plays the user inside the dialog: it may edit the data and returns true for OK, false for
    // Cancel.
    std::function<bool(OptionsDialogData&)> user;
    std::string compiler;
    std::string linker;
    bool saved;
};

TEST_F(WindowFixture, ChangeOptions) {
    // Every case starts from "-O1" and "-o". The first presses both DEFAULT buttons and cancels,
    // so edits must stay in the dialog's copy. Emptied fields are a valid choice and are not
    // replaced by defaults, and spaces inside or around the text are kept.
    const OptionsCase cases[] = {
        {"DEFAULT then Cancel",
         [](OptionsDialogData& d) {
             d.OnCompilerDefault();
             d.OnLinkerDefault();
             return false;
         },
         "-O1", "-o", false},
        {"DEFAULT then OK",
         [](OptionsDialogData& d) {
             d.OnCompilerDefault();
             return true;
         },
         kDefaultCompilerOptions, "-o", true},
        {"OK without a change", [](OptionsDialogData&) { return true; }, "-O1", "-o", true},
        {"emptied fields, then OK",
         [](OptionsDialogData& d) {
             d.compilerText.clear();
             d.linkerText.clear();
             return true;
         },
         "", "", true},
        {"linker DEFAULT leaves the compiler text",
         [](OptionsDialogData& d) {
             d.compilerText = " -O3  long text kept whole ";
             d.OnLinkerDefault();
             return true;
         },
         " -O3  long text kept whole ", kDefaultLinkerOptions, true},
    };
    for (const OptionsCase& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsRecord before;
        before.compilerOptions = "-O1";
        before.linkerOptions = "-o";
        PlantSettings(before);
        // Kept as raw bytes, so that Cancel is shown to leave the file exactly as it was, not
        // merely equal once loaded.
        const std::string plantedBytes = ReadFile(settingsPath);
        ui = FakeUi();
        Open();
        OptionsDialogData shown;
        ui.optionsDialog.push_back([&](OptionsDialogData& d) {
            // Copied before the user's edits, so the checks below see what the dialog was opened
            // with.
            shown = d;
            return c.user(d);
        });
        dlg->OnChangeOptions();
        EXPECT_EQ(shown.compilerText, "-O1");
        EXPECT_EQ(shown.linkerText, "-o");
        EXPECT_EQ(shown.defaultCompilerText, kDefaultCompilerOptions);
        EXPECT_EQ(shown.defaultLinkerText, kDefaultLinkerOptions);
        EXPECT_EQ(dlg->Settings().compilerOptions, c.compiler);
        EXPECT_EQ(dlg->Settings().linkerOptions, c.linker);
        if (c.saved) {
            EXPECT_EQ(SavedSettings().compilerOptions, c.compiler);
            EXPECT_EQ(SavedSettings().linkerOptions, c.linker);
        } else {
            EXPECT_EQ(ReadFile(settingsPath), plantedBytes);
        }
        EXPECT_TRUE(ui.boxes.empty());
    }
}

// --- COM SETUP ---

struct PreselectCase {
    std::string port;
    std::int32_t baud;
    // Zero-based rows, so COM3 is 2. nullopt means that no row matches and nothing is selected.
    std::optional<int> portIndex;
    std::optional<int> baudIndex;
};

TEST(PortSetupData, ListsAndPreselection) {
    EXPECT_EQ(PortSetupData::PortEntry(0), "COM1");
    EXPECT_EQ(PortSetupData::PortEntry(63), "COM64");
    EXPECT_EQ(PortSetupData::BaudEntry(6), "256000");
    // The list covers COM1 to COM64, so COM0, COM65 and COM123 select nothing. Letter case is
    // ignored, and the first three characters are not compared at all: "XYZ9" selects row 8, the
    // same as COM9. Port and baud rate are matched independently, so one may be found without the
    // other.
    const PreselectCase cases[] = {
        {"COM3", 115200, 2, 4},
        {"COM12", 19200, 11, 1},
        {"com7", 9600, 6, 0},
        {"", 256000, std::nullopt, 6},
        {"COM0", 57600, std::nullopt, 3},
        {"COM65", 38400, std::nullopt, 2},
        {"COM64", 128000, 63, 5},
        {"COM123", 12345, std::nullopt, std::nullopt},
        {"XYZ9", 0, 8, std::nullopt},
        {"COMx", -9600, std::nullopt, std::nullopt},
    };
    for (const PreselectCase& c : cases) {
        PortSetupData d;
        d.portEntry = c.port;
        d.baudEntry = std::to_string(c.baud);
        d.Preselect();
        EXPECT_EQ(d.portSelection, c.portIndex) << c.port;
        EXPECT_EQ(d.baudSelection, c.baudIndex) << c.baud;
    }
}

TEST(PortSetupData, ThePortsTheSystemHasComeFirstMarked) {
    PortSetupData d;
    d.presentPorts = {"COM8", "com3", "COM200"};  // beyond the list's 64: not listed
    // Found ports are sorted by number, not by the order reported, and shown in capitals: "com3"
    // comes before "COM8".
    EXPECT_EQ(d.PortRowText(0), "COM3  (found)");
    EXPECT_EQ(d.PortRowText(1), "COM8  (found)");
    EXPECT_EQ(d.PortRowText(2), "COM1");
    // The found ports are moved up, not repeated. COM1 and COM2 take rows 2 and 3, and with COM3
    // already at the top, row 4 is COM4. Past COM8 the rows line up with the plain list again, so
    // row 63 is still COM64.
    EXPECT_EQ(d.PortRowText(4), "COM4");
    EXPECT_EQ(d.PortRowText(63), "COM64");
    d.portEntry = "COM8";
    d.baudEntry = "115200";
    d.Preselect();
    EXPECT_EQ(d.portSelection, 1);
    // A row number means something only together with presentPorts: row 0 is COM3 here but would
    // be COM1 without any found ports.
    d.TakeSelections(0, d.baudSelection);
    EXPECT_EQ(d.portEntry, "COM3") << "the row's port, without its mark";
    d.TakeSelections(5, d.baudSelection);
    EXPECT_EQ(d.portEntry, "COM5");
}

TEST_F(WindowFixture, ComSetupOkStoresSavesAndShowsThePortLine) {
    Open();
    ui.comPortDialog.push_back([](PortSetupData& d) {
        EXPECT_EQ(d.portEntry, "COM3");
        EXPECT_EQ(d.baudEntry, "115200");
        // Preselect turns the entry texts into rows and TakeSelections turns rows back into texts.
        // Going through both unchanged must give the same settings.
        d.Preselect();
        d.TakeSelections(d.portSelection, d.baudSelection);  // OK without a change
        return true;
    });
    dlg->OnComSetup();
    EXPECT_EQ(dlg->Settings().comPort, "COM3");
    EXPECT_EQ(dlg->Settings().baudRate, 115200);
    EXPECT_EQ(ui.texts[MainControl::PortText], kPortLineDefault);
    // Compares the whole record, so pressing OK without a change must not disturb any other field
    // either.
    EXPECT_EQ(SavedSettings(), SettingsRecord{});

    ui.comPortDialog.push_back([](PortSetupData& d) {
        // Row 11 is COM12 and baud row 1 is 19200, since both lists count from zero.
        d.TakeSelections(11, 1);
        return true;
    });
    dlg->OnComSetup();
    EXPECT_EQ(ui.texts[MainControl::PortText], "CURRENT: COM12, 19200,8,N,1");
    EXPECT_EQ(SavedSettings().comPort, "COM12");
    EXPECT_EQ(SavedSettings().baudRate, 19200);
}

TEST_F(WindowFixture, ComSetupWithoutSelectionsStoresAnEmptyPortAndZero) {
    // Neither value is in the dialog's lists, so Preselect finds no row for them.
    SettingsRecord odd;
    odd.comPort = "COM0";
    odd.baudRate = 4800;
    PlantSettings(odd);
    Open();
    ui.comPortDialog.push_back([](PortSetupData& d) {
        d.Preselect();
        EXPECT_FALSE(d.portSelection);
        EXPECT_FALSE(d.baudSelection);
        // Passing on the missing selections clears both entries: OK then stores an empty port and
        // 0 instead of keeping COM0 and 4800.
        d.TakeSelections(d.portSelection, d.baudSelection);
        return true;
    });
    dlg->OnComSetup();
    EXPECT_EQ(ui.texts[MainControl::PortText], "CURRENT: , 0,8,N,1");
    EXPECT_EQ(SavedSettings().comPort, "");
    EXPECT_EQ(SavedSettings().baudRate, 0);
}

TEST_F(WindowFixture, ComSetupCancelChangesNothing) {
    Open();
    ui.comPortDialog.push_back([](PortSetupData& d) {
        // The data is really changed before Cancel, so this shows that the handler ignores the
        // dialog's copy when it returns false.
        d.TakeSelections(20, 0);
        return false;
    });
    dlg->OnComSetup();
    EXPECT_EQ(dlg->Settings().comPort, "COM3");
    EXPECT_EQ(dlg->Settings().baudRate, 115200);
    EXPECT_EQ(ui.texts[MainControl::PortText], kPortLineDefault);
    EXPECT_FALSE(SettingsWritten());
}

// --- About, system menu, closing, SEND DATA ---

// The system menu's item reaches OnAbout through the Windows tool (tests/wine).
TEST_F(WindowFixture, AboutShowsTheAboutBox) {
    Open();
    dlg->OnAbout();
    EXPECT_EQ(ui.aboutShown, 1);
}

class RecordingTransfer final : public TransferService {
public:
    // Keeps the request for inspection and answers with fixed figures. Only the outcome can be set
    // by a test; the port is reported open whatever the outcome.
    SendDataResult Send(const SendRequest& request) override {
        ++sends;
        last = request;
        return {.outcome = outcome, .portOpen = true, .csubFileSize = 640, .packetCount = 5};
    }
    void Close() override { ++closes; }
    int sends = 0;
    int closes = 0;
    SendRequest last;
    SendOutcome outcome = SendOutcome::Done;
};

TEST_F(WindowFixture, ClosingTouchesTheSerialChannelOnlyAfterASend) {
    RecordingTransfer transfer;
    services.transfer = &transfer;
    Open();
    // Nothing has been sent yet, so both closing handlers must leave the channel alone.
    dlg->OnClose();
    dlg->OnDialogEnded();
    EXPECT_EQ(transfer.closes, 0);

    dlg->OnSendData();
    EXPECT_EQ(transfer.sends, 1);
    // The send reported an open port, so the first of these calls closes the channel. The second
    // call and the window's destruction must each find it already closed.
    dlg->OnClose();
    dlg->OnDialogEnded();
    dlg.reset();
    EXPECT_EQ(transfer.closes, 1) << "closed once, however many ways the dialog ends";
}

TEST_F(WindowFixture, SendDataSendsTheSourcesCsubFileWithTheSavedPortAndTheBoxesAsTheyAreNow) {
    SettingsRecord saved;
    // Only the folder and the name are set, not sourceFile, because the path to send is put
    // together from these two: "/w/" + "blink" + "_CSub.bas".
    saved.sourceFolder = "/w/";
    saved.sourceName = "blink";
    // Neither this port nor this baud rate is in the setup dialog's lists. Saved values must reach
    // the transfer unchanged and not be forced into those lists.
    saved.comPort = "/dev/ttyACM0";
    saved.baudRate = 230400;
    saved.testFile = "/w/t.bas";
    PlantSettings(saved);
    RecordingTransfer transfer;
    services.transfer = &transfer;
    Open();
    ui.checked[MainControl::AddTestCodeButton] = true;
    ui.checked[MainControl::RunOnLoadButton] = true;  // counts even while disabled
    dlg->OnSendData();
    EXPECT_EQ(transfer.last.csubPath, "/w/blink_CSub.bas");
    EXPECT_EQ(transfer.last.port, "/dev/ttyACM0");
    EXPECT_EQ(transfer.last.baudRate, 230400);
    EXPECT_EQ(transfer.last.testFile, "/w/t.bas");
    EXPECT_TRUE(transfer.last.addTestCode);
    EXPECT_TRUE(transfer.last.runOnLoad);
    // The first request has no earlier send to take a size from, so it carries 0; the 640 in that
    // send's result turns up in the second request below.
    EXPECT_EQ(transfer.last.csubFileSize, 0u);
    // What the send leaves goes into the next one.
    ui.checked[MainControl::AddTestCodeButton] = false;
    dlg->OnSendData();
    EXPECT_EQ(transfer.last.csubFileSize, 640u);
    EXPECT_FALSE(transfer.last.addTestCode);
    EXPECT_TRUE(dlg->portOpen);
    EXPECT_EQ(dlg->packetCount, 5);
    // The line shows the file name without its folder and takes the block count from the result's
    // packetCount.
    EXPECT_EQ(ui.texts[MainControl::StatusLine], "Sent blink_CSub.bas to /dev/ttyACM0 (5 blocks)");
    // A send that did not complete leaves no word of success.
    transfer.outcome = SendOutcome::Cancelled;
    // The success text from the previous send is still showing at this point, so the empty line
    // proves that it was removed.
    dlg->OnSendData();
    EXPECT_EQ(ui.texts[MainControl::StatusLine], "");
}

TEST_F(WindowFixture, AnOpenChannelIsClosedBeforeTheWindowGoesAway) {
    RecordingTransfer transfer;
    services.transfer = &transfer;
    Open();
    // Set by hand, with no send before it: the flag alone decides that destroying the window
    // closes the channel.
    dlg->portOpen = true;
    dlg.reset();
    EXPECT_EQ(transfer.closes, 1);
}

TEST(MainWindowDefaults, TheSettingsFileLivesInTheWorkingFolder) {
    TempFolder tmp{"app"};
    const auto previous = std::filesystem::current_path();
    // The window below gets no services, so its default settings path applies. Moving to a
    // temporary folder first keeps the test from writing into the folder it was started in.
    std::filesystem::current_path(tmp.Path());
    {
        // The inner block ends the window's life before the working folder changes back, so a
        // relative path means the same place for as long as the window exists.
        FakeUi ui;
        MainWindowLogic dlg(ui);
        dlg.OnInitDialog();
        ui.fileAnswers.push_back("/w/blink.c");
        dlg.OnSourceFile();
    }
    // The working folder belongs to the whole process, so later tests would inherit it. Windows
    // also refuses to delete a folder that is still someone's working folder, so this has to come
    // before tmp goes away.
    std::filesystem::current_path(previous);
    // The name is spelled out instead of using kSettingsFileName, so a changed default, which
    // would leave users' existing settings unread, fails here.
    EXPECT_TRUE(std::filesystem::exists(tmp.Path() / "KVELLConfig.txt"));
}

}  // namespace
}  // namespace tarnwick
