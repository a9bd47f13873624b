#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "common/clipboard.h"
#include "common/clock.h"
#include "common/error_reporter.h"
#include "common/paths.h"
#include "common/text.h"
#include "csub/written_csub.h"
#include "settings/choice_rules.h"
#include "settings/settings.h"
#include "toolchain/batch_process.h"
#include "toolchain/build_runner.h"
#include "toolchain/build_script.h"
#include "toolchain/stale_elf_guard.h"
#include "winapp/main_window_ui.h"
#include "winapp/transfer_service.h"

namespace tarnwick {

// Main-window texts.
inline constexpr const char* kAppTitle = "Tarnwick";
inline constexpr const char* kFolderPickerTitle = "Select Compliler & Linker Folder";
inline constexpr const char* kTestFileFirstMessage = "Test File Path Must be set first!";
inline constexpr const char* kNoBuildRunnerMessage = "No command interpreter to run Pellvan.bat on this system!!";
inline constexpr const char* kBuildStillRunningMessage =
    "The build is still running after 60 seconds: its ELF file was not converted!!";
inline constexpr const char* kBuildFailedMessage = "the build failed: see its console window; no CSUB was written";
// After the settings file's name and what makes it no settings file.
inline constexpr const char* kDamagedSettingsMessage =
    "The built-in choices are used instead; the file is left as it is until you change a choice.";

#ifdef _WIN32
inline constexpr const char* kPickerStartFolder = "C:\\";
#else
inline constexpr const char* kPickerStartFolder = "/";
#endif

// The file-open dialogs of SOURCE FILE and SELECT FILE.
FileOpenRequest SourceFileRequest();
FileOpenRequest TestFileRequest();

// What the main window works with, besides its UI.
struct MainWindowServices {
    // Starts the build script (Windows: cmd.exe); null where there is none (the window then
    // reports it at MERGE/JOIN and converts whatever ELF file stands there).
    BatchLauncher* launcher = nullptr;
    // Watches a build that outlives RunBuild; null: the conversion follows RunBuild at once.
    BuildWatch* buildWatch = nullptr;
    // SEND DATA and the serial channel; null: SEND DATA does nothing. Must outlive the
    // window, whose end closes an open channel.
    TransferService* transfer = nullptr;
    Clipboard* clipboard = nullptr;                // null: no clipboard copy
    Clock* clock = nullptr;                        // null: the system clock
    const AnsiCodePage* codePage = nullptr;        // null: the platform's
    std::string settingsPath = kSettingsFileName;  // relative: the working folder
    char sep = kPathSep;
    // Whether `fileName` can be opened for reading in `folder` (the toolchain check).
    // Empty: open folder + fileName.
    std::function<bool(const std::string& folder, const std::string& fileName)> toolchainFilePresent;
    // The program's own folder (with its separator), where the package puts a linker
    // script for toolchains that hold none. Empty: there is none.
    std::string programFolder;
    // Where the batch file goes when the build folder cannot be written (the user's
    // temporary folder, with its separator). Empty: nowhere else.
    std::string scriptFallbackFolder;
    // How the batch file's text is written (Windows: the console's code page). Null: one
    // byte per character, as ISO 8859-1.
    const BatchTextCoding* batchCoding = nullptr;
    // The serial ports the system has, for COM SETUP to list first. Empty: none known.
    std::function<std::vector<std::string>()> listPorts;
};

// The main window's logic: the saved choices and the handlers of its controls, written
// against MainWindowUi so that every rule is reachable without a window system.
class MainWindowLogic {
public:
    MainWindowLogic(MainWindowUi& ui, MainWindowServices services = {});
    ~MainWindowLogic();
    MainWindowLogic(const MainWindowLogic&) = delete;
    MainWindowLogic& operator=(const MainWindowLogic&) = delete;

    // Settings file.
    void SaveSettings();
    void LoadSettings();
    SettingsRecord& Settings() { return settings_; }
    const SettingsRecord& Settings() const { return settings_; }

    // Window start: loads the settings, fills the labels and the port line, disables
    // RUN ON LOAD.
    void OnInitDialog();
    void ShowPortLine();

    void OnCompilerFolder();  // COMPLILER FOLDER 1000
    void OnSourceFile();      // SOURCE FILE 1001
    void OnSelectTestFile();  // SELECT FILE 1010
    void OnAddTestCode();     // ADD TEST CODE 1016, after the box toggled
    void OnMergeCsub();       // MERGE CSUB 1004
    void OnJoinCsub();        // JOIN CSUB 1005
    void OnChangeOptions();   // CHANGE OPTIONS 1007
    void OnComSetup();        // COM SETUP 1012
    void OnSendData();        // SEND DATA 1009
    void OnAbout();           // About 1008, and the system menu's About item
    // The close request: closes an open serial channel; the caller then ends the dialog
    // as Cancel does.
    void OnClose();
    // However the dialog ended (OK, Cancel, Escape, close): closes an open serial channel
    // before the window object goes. Safe to call after OnClose.
    void OnDialogEnded();

    // The generation request of MERGE and JOIN, in `layout`.
    void GenerateCsub();
    // Build runner: the checks, the batch file, the interpreter, the 2-second rule.
    ScriptRun RunBuild();
    // Writes the batch file and sets buildFolder, scriptFolder and batchName.
    Expected<BuildScriptPlace> WriteBuildScript();

    MainWindowUi& Ui() { return ui_; }
    const AnsiCodePage& CodePage() const { return *codePage_; }

    // Not saved; every run starts with these.
    Layout layout = Layout::Merge;  // of the last MERGE or JOIN
    std::string buildFolder;        // where the last build ran
    std::string scriptFolder;       // where its batch file was written
    std::string batchName;
    bool portOpen = false;
    std::uint64_t csubFileSize = 0;
    std::int32_t packetCount = 0;
    bool addTestCode = false;  // the check boxes, as the window last read them
    bool runOnLoad = false;

private:
    class ErrorBox;
    bool FilePresent(const std::string& folder, const std::string& fileName) const;
    bool ToolchainFilePresent(const std::string& folder, const std::string& fileName) const;
    BuildInputs CurrentBuildInputs() const;
    void RemoveOldBuildOutput() const;
    void CloseTransfer();
    void Tell(const std::string& message);  // a box when there is something to say

    MainWindowUi& ui_;
    MainWindowServices services_;
    const AnsiCodePage* codePage_;
    SettingsRecord settings_;
    bool transferClosed_ = false;
    bool saveFailureShown_ = false;  // a settings file that cannot be saved is said once
};

}  // namespace tarnwick
