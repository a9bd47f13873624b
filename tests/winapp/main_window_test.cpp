#include <gtest/gtest.h>

#include <cstring>

#include "winapp/main_window_logic.h"
#include "fake_ui.h"
#include "support.h"

namespace tarnwick {
namespace {

using test::FakeUi;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

constexpr char S = kPathSep;
const std::string kPortLineDefault = "CURRENT: COM3, 115200,8,N,1";

// A window over a settings file in its own temporary folder.
struct WindowFixture : ::testing::Test {
    TempFolder tmp{"app"};
    FakeUi ui;
    std::string settingsPath = tmp.File(kSettingsFileName);
    MainWindowServices services = [this] {
        MainWindowServices s;
        s.settingsPath = settingsPath;
        return s;
    }();
    std::unique_ptr<CTarnwickDlg> dlg;

    CTarnwickDlg& Open() {
        dlg = std::make_unique<CTarnwickDlg>(ui, services);
        dlg->OnInitDialog();
        return *dlg;
    }
    bool SettingsWritten() const { return std::filesystem::exists(settingsPath); }
    SettingsRecord SavedSettings() const {
        SettingsRecord r;
        EXPECT_TRUE(LoadSettingsFile(settingsPath, r, PlatformCodePage()));
        return r;
    }
    // A settings file that a handler must leave alone.
    void PlantSettings(const SettingsRecord& r) { ASSERT_TRUE(SaveSettingsFile(settingsPath, r, PlatformCodePage())); }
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
    EXPECT_FALSE(ui.enabled.at(MainControl::RunOnLoadButton));
    EXPECT_EQ(dlg->m_CompilerOptions, kDefaultCompilerOptions);
    EXPECT_EQ(dlg->m_LinkerOptions, kDefaultLinkerOptions);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_FALSE(SettingsWritten()) << "loading never creates the file";
}

TEST_F(WindowFixture, StartShowsTheSavedChoices) {
    SettingsRecord saved;
    saved.m_CompilerFolder = "/opt/arm/bin/";
    saved.m_SourceFile = "/w/blink.c";
    saved.m_TestFile = "/w/t.bas";
    saved.m_ComPort = "COM7";
    saved.m_BaudRate = 9600;
    PlantSettings(saved);
    Open();
    EXPECT_EQ(ui.texts[MainControl::CompilerFolderLabel], "/opt/arm/bin/");
    EXPECT_EQ(ui.texts[MainControl::SourceFileLabel], "/w/blink.c");
    EXPECT_EQ(ui.texts[MainControl::TestFileLabel], "/w/t.bas");
    EXPECT_EQ(ui.texts[MainControl::PortText], "CURRENT: COM7, 9600,8,N,1");
}

// --- COMPLILER FOLDER ---

struct FolderCase {
    const char* what;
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
    const std::string expectedMissing[] = {"", ld, gcc, script};
    int n = 0;
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string missing = expectedMissing[n];
        const std::string folder = MakeFolder("tc" + std::to_string(n++), c.files);
        SettingsRecord previous;
        previous.m_CompilerFolder = "/previous/bin/";
        PlantSettings(previous);
        ui = FakeUi();
        Open();
        ui.folderAnswers.push_back(folder);
        dlg->OnCompilerFolder();
        ASSERT_EQ(ui.folderRequests.size(), 1u);
        EXPECT_EQ(ui.folderRequests[0].first, "Select Compliler & Linker Folder");
        EXPECT_EQ(ui.folderRequests[0].second, kPickerStartFolder);
        if (!c.message) {
            EXPECT_EQ(dlg->m_CompilerFolder, folder + S);
            EXPECT_TRUE(ui.boxes.empty());
            EXPECT_EQ(ui.texts[MainControl::CompilerFolderLabel], folder + S);
            EXPECT_EQ(SavedSettings().m_CompilerFolder, folder + S);
        } else {
            EXPECT_EQ(ui.boxes, std::vector<std::string>{"Tarnwick: " + missing + " IS NOT IN THAT FOLDER!!"});
            EXPECT_EQ(ui.texts[MainControl::CompilerFolderLabel], "/previous/bin/");
            EXPECT_EQ(SavedSettings(), previous) << "the file is not rewritten";
            // Nor does a later save or build take up the rejected folder.
            EXPECT_EQ(dlg->m_CompilerFolder, "/previous/bin/");
            ui.fileAnswers.push_back("/w/a.c");
            dlg->OnSourceFile();
            EXPECT_EQ(SavedSettings().m_CompilerFolder, "/previous/bin/");
        }
    }
    EXPECT_EQ(ToolchainFileName(2), "arm-gcc-link.ld");
    EXPECT_EQ(ToolchainFileName(1), std::string("arm-none-eabi-ld") + kExecutableSuffix);
}

TEST_F(WindowFixture, CancelledFolderPickerChangesNothing) {
    Open();
    ui.folderAnswers.push_back(std::nullopt);
    dlg->OnCompilerFolder();
    EXPECT_EQ(dlg->m_CompilerFolder, "");
    EXPECT_FALSE(SettingsWritten());
    EXPECT_TRUE(ui.boxes.empty());
}

// --- SOURCE FILE ---

struct SourceCase {
    std::string chosen;
    std::string name;
    std::string folder;
    bool warned;
};

TEST_F(WindowFixture, SourceFileSetsPathNameAndFolder) {
    const std::string w = std::string(1, S) + "work" + S;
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
        std::filesystem::remove(settingsPath);
        ui = FakeUi();
        Open();
        ui.fileAnswers.push_back(c.chosen);
        dlg->OnSourceFile();
        EXPECT_EQ(dlg->m_SourceFile, c.chosen);
        EXPECT_EQ(dlg->m_SourceName, c.name);
        EXPECT_EQ(dlg->m_SourceFolder, c.folder);
        EXPECT_EQ(ui.texts[MainControl::SourceFileLabel], c.chosen);
        EXPECT_EQ(ui.boxes, c.warned ? std::vector<std::string>{"Tarnwick: WARNING\nA SOURCE FILE MUST BE a C File (.c)!"}
                                     : std::vector<std::string>{});
        const SettingsRecord saved = SavedSettings();
        EXPECT_EQ(saved.m_SourceFile, c.chosen);
        EXPECT_EQ(saved.m_SourceName, c.name);
        EXPECT_EQ(saved.m_SourceFolder, c.folder);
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
    EXPECT_EQ(ReadFile(settingsPath), "\r\n" + chosen + "\r\nblink\r\n" + folder + "\r\n\r\n" +
                                           kDefaultCompilerOptions + "\r\n" + kDefaultLinkerOptions +
                                           "\r\n115200\r\nCOM3\r\n\r\n");
}

TEST_F(WindowFixture, CancelledSourceDialogChangesNothing) {
    Open();
    ui.fileAnswers.push_back(std::nullopt);
    dlg->OnSourceFile();
    EXPECT_EQ(dlg->m_SourceFile, "");
    EXPECT_FALSE(SettingsWritten());
}

TEST_F(WindowFixture, ASettingsFileThatCannotBeWrittenIsReportedAndTheChoiceKept) {
    services.settingsPath = tmp.File("no-such-folder") + S + kSettingsFileName;
    Open();
    ui.fileAnswers.push_back("/w/a.c");
    dlg->OnSourceFile();
    // The message names neither the file nor a reason: both follow on their own line.
    EXPECT_EQ(ui.boxes, std::vector<std::string>{std::string("Tarnwick: Problem Opening Config.txt in save mode!!\n") +
                                                 services.settingsPath + ": " + std::strerror(ENOENT)});
    EXPECT_EQ(dlg->m_SourceFile, "/w/a.c");
}

// --- SELECT FILE and ADD TEST CODE ---

TEST_F(WindowFixture, TestFileIsTakenWithAWarningWhenNotBas) {
    for (const std::string chosen : {"/w/test.bas", "/w/ab", "/w/test.BAS"}) {
        SCOPED_TRACE(chosen);
        std::filesystem::remove(settingsPath);
        ui = FakeUi();
        Open();
        ui.fileAnswers.push_back(chosen);
        dlg->OnSelectTestFile();
        EXPECT_EQ(dlg->m_TestFile, chosen);
        EXPECT_EQ(ui.texts[MainControl::TestFileLabel], chosen);
        EXPECT_EQ(SavedSettings().m_TestFile, chosen);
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
    ui.checked[MainControl::AddTestCodeButton] = false;
    dlg->OnAddTestCode();
    EXPECT_FALSE(ui.enabled[MainControl::RunOnLoadButton]);
    EXPECT_TRUE(ui.boxes.empty());
}

// --- CHANGE OPTIONS ---

struct OptionsCase {
    const char* what;
    std::function<bool(CCompLinkOptionDlg&)> user;
    std::string compiler;
    std::string linker;
    bool saved;
};

TEST_F(WindowFixture, ChangeOptions) {
    const OptionsCase cases[] = {
        {"DEFAULT then Cancel",
         [](CCompLinkOptionDlg& d) {
             d.OnCompilerDefault();
             d.OnLinkerDefault();
             return false;
         },
         "-O1", "-o", false},
        {"DEFAULT then OK",
         [](CCompLinkOptionDlg& d) {
             d.OnCompilerDefault();
             return true;
         },
         kDefaultCompilerOptions, "-o", true},
        {"OK without a change", [](CCompLinkOptionDlg&) { return true; }, "-O1", "-o", true},
        {"emptied fields, then OK",
         [](CCompLinkOptionDlg& d) {
             d.m_CompilerText.clear();
             d.m_LinkerText.clear();
             return true;
         },
         "", "", true},
        {"linker DEFAULT leaves the compiler text",
         [](CCompLinkOptionDlg& d) {
             d.m_CompilerText = " -O3  long text kept whole ";
             d.OnLinkerDefault();
             return true;
         },
         " -O3  long text kept whole ", kDefaultLinkerOptions, true},
    };
    for (const OptionsCase& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsRecord before;
        before.m_CompilerOptions = "-O1";
        before.m_LinkerOptions = "-o";
        PlantSettings(before);
        const std::string plantedBytes = ReadFile(settingsPath);
        ui = FakeUi();
        Open();
        CCompLinkOptionDlg shown;
        ui.optionsDialog.push_back([&](CCompLinkOptionDlg& d) {
            shown = d;
            return c.user(d);
        });
        dlg->OnChangeOptions();
        EXPECT_EQ(shown.m_CompilerText, "-O1");
        EXPECT_EQ(shown.m_LinkerText, "-o");
        EXPECT_EQ(shown.m_DefaultCompilerText, kDefaultCompilerOptions);
        EXPECT_EQ(shown.m_DefaultLinkerText, kDefaultLinkerOptions);
        EXPECT_EQ(dlg->m_CompilerOptions, c.compiler);
        EXPECT_EQ(dlg->m_LinkerOptions, c.linker);
        if (c.saved) {
            EXPECT_EQ(SavedSettings().m_CompilerOptions, c.compiler);
            EXPECT_EQ(SavedSettings().m_LinkerOptions, c.linker);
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
    std::optional<int> portIndex;
    std::optional<int> baudIndex;
};

TEST(CComPortSetUP, ListsAndPreselection) {
    EXPECT_EQ(CComPortSetUP::PortEntry(0), "COM1");
    EXPECT_EQ(CComPortSetUP::PortEntry(63), "COM64");
    EXPECT_EQ(CComPortSetUP::BaudEntry(6), "256000");
    const PreselectCase cases[] = {
        {"COM3", 115200, 2, 4},   {"COM12", 19200, 11, 1}, {"com7", 9600, 6, 0},     {"", 256000, std::nullopt, 6},
        {"COM0", 57600, std::nullopt, 3}, {"COM65", 38400, std::nullopt, 2}, {"COM64", 128000, 63, 5},
        {"COM123", 12345, std::nullopt, std::nullopt}, {"XYZ9", 0, 8, std::nullopt}, {"COMx", -9600, std::nullopt, std::nullopt},
    };
    for (const PreselectCase& c : cases) {
        CComPortSetUP d;
        d.m_PortEntry = c.port;
        d.m_BaudEntry = std::to_string(c.baud);
        EXPECT_TRUE(d.OnInitDialog());
        EXPECT_EQ(d.m_PortSelection, c.portIndex) << c.port;
        EXPECT_EQ(d.m_BaudSelection, c.baudIndex) << c.baud;
    }
}

TEST_F(WindowFixture, ComSetupOkStoresSavesAndShowsThePortLine) {
    Open();
    ui.comPortDialog.push_back([](CComPortSetUP& d) {
        EXPECT_EQ(d.m_PortEntry, "COM3");
        EXPECT_EQ(d.m_BaudEntry, "115200");
        d.OnInitDialog();
        d.TakeSelections(d.m_PortSelection, d.m_BaudSelection);  // OK without a change
        return true;
    });
    dlg->OnComSetup();
    EXPECT_EQ(dlg->m_ComPort, "COM3");
    EXPECT_EQ(dlg->m_BaudRate, 115200);
    EXPECT_EQ(ui.texts[MainControl::PortText], kPortLineDefault);
    EXPECT_EQ(SavedSettings(), SettingsRecord{});

    ui.comPortDialog.push_back([](CComPortSetUP& d) {
        d.TakeSelections(11, 1);
        return true;
    });
    dlg->OnComSetup();
    EXPECT_EQ(ui.texts[MainControl::PortText], "CURRENT: COM12, 19200,8,N,1");
    EXPECT_EQ(SavedSettings().m_ComPort, "COM12");
    EXPECT_EQ(SavedSettings().m_BaudRate, 19200);
}

TEST_F(WindowFixture, ComSetupWithoutSelectionsStoresAnEmptyPortAndZero) {
    SettingsRecord odd;
    odd.m_ComPort = "COM0";
    odd.m_BaudRate = 4800;
    PlantSettings(odd);
    Open();
    ui.comPortDialog.push_back([](CComPortSetUP& d) {
        d.OnInitDialog();
        EXPECT_FALSE(d.m_PortSelection);
        EXPECT_FALSE(d.m_BaudSelection);
        d.TakeSelections(d.m_PortSelection, d.m_BaudSelection);
        return true;
    });
    dlg->OnComSetup();
    EXPECT_EQ(ui.texts[MainControl::PortText], "CURRENT: , 0,8,N,1");
    EXPECT_EQ(SavedSettings().m_ComPort, "");
    EXPECT_EQ(SavedSettings().m_BaudRate, 0);
}

TEST_F(WindowFixture, ComSetupCancelChangesNothing) {
    Open();
    ui.comPortDialog.push_back([](CComPortSetUP& d) {
        d.TakeSelections(20, 0);
        return false;
    });
    dlg->OnComSetup();
    EXPECT_EQ(dlg->m_ComPort, "COM3");
    EXPECT_EQ(dlg->m_BaudRate, 115200);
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
    void SendData(CTarnwickDlg& dlg) override {
        ++sends;
        dlg.m_PortOpen = 1;
    }
    void Close() override { ++closes; }
    int sends = 0;
    int closes = 0;
};

TEST_F(WindowFixture, ClosingTouchesTheSerialChannelOnlyAfterASend) {
    RecordingTransfer transfer;
    services.transfer = &transfer;
    Open();
    dlg->OnClose();
    dlg->OnDialogEnded();
    EXPECT_EQ(transfer.closes, 0);

    dlg->OnSendData();
    EXPECT_EQ(transfer.sends, 1);
    dlg->OnClose();
    dlg->OnDialogEnded();
    dlg.reset();
    EXPECT_EQ(transfer.closes, 1) << "closed once, however many ways the dialog ends";
}

TEST_F(WindowFixture, AnOpenChannelIsClosedBeforeTheWindowGoesAway) {
    RecordingTransfer transfer;
    services.transfer = &transfer;
    Open();
    dlg->m_PortOpen = 1;
    dlg.reset();
    EXPECT_EQ(transfer.closes, 1);
}

TEST(MainWindowDefaults, TheSettingsFileLivesInTheWorkingFolder) {
    TempFolder tmp{"app"};
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(tmp.Path());
    {
        FakeUi ui;
        CTarnwickDlg dlg(ui);
        dlg.OnInitDialog();
        ui.fileAnswers.push_back("/w/blink.c");
        dlg.OnSourceFile();
    }
    std::filesystem::current_path(previous);
    EXPECT_TRUE(std::filesystem::exists(tmp.Path() / "KVELLConfig.txt"));
}

}  // namespace
}  // namespace tarnwick
