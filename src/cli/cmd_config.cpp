// tarnwick config: the choices saved in "KVELLConfig.txt" in the working folder, shared with
// the Windows tool, and the board saved beside it for the command line ("TarnwickBoard.txt",
// board_choice.h). "config set NAME VALUE" changes one of them the way the window does,
// refusing what cannot work; "config reset [NAME]" puts the built-in defaults back.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <optional>

#include "winapp/main_window_logic.h"
#include "toolchain/option_defaults.h"
#include "cli/board_choice.h"
#include "cli/cli_support.h"
#include "cli/saved_settings.h"
#include "cli/toolchain_locator.h"
#include "common/paths.h"
#include "csub/basic_limits.h"

namespace tarnwick::cli {
namespace {

constexpr const char* kFieldNames[] = {"compiler-folder", "source-file",      "source-name",    "source-folder",
                                       "csub-name",       "compiler-options", "linker-options", "baud-rate",
                                       "com-port",        "test-file"};

// The ten saved fields as text (UTF-8), in file order.
std::vector<std::string> FieldValues(const SettingsRecord& r, const AnsiCodePage& codePage) {
    return {r.m_CompilerFolder,  r.m_SourceFile,    r.m_SourceName,
            r.m_SourceFolder,    codePage.FromAnsi(r.m_CsubName),
            r.m_CompilerOptions, r.m_LinkerOptions, std::to_string(r.m_BaudRate),
            codePage.FromAnsi(r.m_ComPort), r.m_TestFile};
}

// The window's UI for one command: each picker or dialog answers with the value given on
// the command line, boxes go to stderr.
class ConsoleUi final : public MainWindowUi {
public:
    explicit ConsoleUi(std::string value) : m_Value(std::move(value)) {}

    std::string comField;       // "com-port" or "baud-rate": which list the value is chosen from
    std::string optionField;    // "compiler-options" or "linker-options"
    bool pressDefault = false;  // the options dialog: DEFAULT for optionField instead of the value
    int refusals = 0;           // boxes other than the two warnings that still take the file

    void ShowMessage(const std::string& text) override { Show(text); }
    void ShowError(const std::string& text) override { Show(text); }
    std::optional<std::string> PickFolder(const std::string&, const std::string&) override { return m_Value; }
    std::optional<std::string> PickFileToOpen(const FileOpenRequest&) override { return m_Value; }
    bool RunNameDialog(CGetNameDlg& dialog) override {
        dialog.m_Name = m_Value;
        return true;
    }
    bool RunOptionsDialog(CCompLinkOptionDlg& dialog) override {
        const bool compiler = optionField == "compiler-options";
        if (pressDefault)
            compiler ? dialog.OnCompilerDefault() : dialog.OnLinkerDefault();
        else
            (compiler ? dialog.m_CompilerText : dialog.m_LinkerText) = m_Value;
        return true;
    }
    bool RunComPortDialog(CComPortSetUP& dialog) override {
        // The other field keeps its value, as it would with its entry left selected.
        (comField == "com-port" ? dialog.m_PortEntry : dialog.m_BaudEntry) = m_Value;
        return true;
    }
    void ShowAbout() override {}
    void SetControlText(MainControl, const std::string&) override {}
    void EnableControl(MainControl, bool) override {}
    bool IsChecked(MainControl) override { return false; }

private:
    void Show(const std::string& text) {
        std::cerr << text << "\n";
        if (text != kSourceNotCMessage && text != kTestNotBasMessage) ++refusals;
    }
    std::string m_Value;
};

// A full path as the window's pickers give it: absolute, without a trailing separator.
std::string FullPath(const std::string& value) {
    namespace fs = std::filesystem;
    std::string path = Utf8FromPath(fs::absolute(PathFromUtf8(value)).lexically_normal().make_preferred());
    while (path.size() > 1 && path.back() == kPathSep) path.pop_back();
    return path;
}

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(PathFromUtf8(path), ec);
}

constexpr const char* kBoardField = "board";

int PrintConfig() {
    SettingsRecord record;
    if (!LoadSavedSettings(record)) return kExitError;
    const auto values = FieldValues(record, PlatformCodePage());
    for (std::size_t i = 0; i < values.size(); ++i) std::cout << kFieldNames[i] << " = " << values[i] << "\n";
    const Board* board = ChosenBoard("");
    if (!board) return kExitError;
    std::cout << kBoardField << " = " << board->name << "\n";
    return kExitOk;
}

// The board is the command line's own choice, in a file of its own: the settings file is
// not read or written for it.
int SetBoard(const std::string& value) {
    const Board* board = FindBoard(value);
    if (!board) throw UsageError{"board: no board named \"" + value + "\" (there are " + BoardNames() + ")"};
    std::string reason;
    if (!SaveBoard(*board, reason)) {
        std::cerr << "tarnwick: " << kBoardFileName << " cannot be written: " << reason << "\n";
        return kExitError;
    }
    std::cout << kBoardField << " = " << board->name << "\n";
    return kExitOk;
}

int ResetBoard() {
    std::string reason;
    if (!ForgetBoard(reason)) {
        std::cerr << "tarnwick: " << kBoardFileName << " cannot be removed: " << reason << "\n";
        return kExitError;
    }
    std::cout << kBoardField << " = " << BoardById(BoardId::Cmm2).name << "\n";
    return kExitOk;
}

bool IsWindowField(const std::string& name) {
    for (const char* n : {"compiler-folder", "source-file", "test-file", "csub-name", "compiler-options",
                          "linker-options", "com-port", "baud-rate"})
        if (name == n) return true;
    return false;
}

// What the picker or dialog of the window would answer: full paths for the pickers.
std::string Answer(const std::string& name, const std::string& value) {
    if (name == "compiler-folder") {
        const std::string folder = FullPath(value);
        if (!IsFolder(folder)) throw UsageError{"no such folder: " + value};
        return folder;
    }
    if (name == "source-file" || name == "test-file") {
        // The file-open dialog asks only that the file's folder exists.
        const std::string file = FullPath(value);
        if (!IsFolder(FolderPart(file))) throw UsageError{"no such folder: " + FolderPart(file)};
        // Nothing could ever be built from a source that is not there.
        std::error_code ec;
        if (name == "source-file" && !std::filesystem::is_regular_file(PathFromUtf8(file), ec))
            throw UsageError{"no such source file: " + value};
        return file;
    }
    // Each setting is one line of the file; a line break would shift every later one.
    if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        throw UsageError{"a setting cannot hold a line break"};
    if (name == "baud-rate") {
        if (const std::string problem = BaudRateProblem("baud-rate", value); !problem.empty())
            throw UsageError{problem};
    }
    if (name == "csub-name" && !IsBasicName(value))
        throw UsageError{"csub-name: " + BasicNameProblem(value) +
                         (value.empty() ? " ('tarnwick config reset csub-name' clears the saved name)" : "")};
    return value;
}

// The three saved fields of the source file go together.
bool IsSourceField(const std::string& name) {
    return name == "source-file" || name == "source-name" || name == "source-folder";
}

int SetConfig(const std::string& name, const std::string& value) {
    if (name == kBoardField) return SetBoard(value);
    if (name == "source-name" || name == "source-folder")
        throw UsageError{name + " follows source-file: set that instead"};
    if (!IsWindowField(name)) {
        std::string names;
        for (const char* n : kFieldNames) names += std::string(names.empty() ? "" : ", ") + n;
        throw UsageError{"no setting named " + name + " (there are " + names + ", " + kBoardField + ")"};
    }

    ConsoleUi ui(Answer(name, value));
    if (ReportedSavedSettingsProblem()) return kExitError;
    ui.comField = name;
    ui.optionField = name;
    MainWindowServices services;
    // The linker runs with the script that ships with tarnwick when the folder has none.
    services.toolchainFilePresent = [](const std::string& folder, const std::string& fileName) {
        if (fileName == kLinkerScriptName) return !LinkerScriptFolder(folder).empty();
        std::error_code ec;
        return std::filesystem::is_regular_file(PathFromUtf8(folder + fileName), ec);
    };
    CTarnwickDlg dlg(ui, services);
    dlg.LoadSettings();
    const auto before = FieldValues(dlg, dlg.CodePage());

    if (name == "compiler-folder") {
        dlg.OnCompilerFolder();
    } else if (name == "source-file") {
        dlg.OnSourceFile();
    } else if (name == "test-file") {
        dlg.OnSelectTestFile();
    } else if (name == "csub-name") {
        // What OK in the MERGE CSUB name prompt does.
        dlg.m_CsubName = dlg.CodePage().ToAnsi(value);
        dlg.SaveSettings();
    } else if (name == "compiler-options" || name == "linker-options") {
        dlg.OnChangeOptions();
    } else {  // com-port, baud-rate
        dlg.OnComSetup();
    }
    if (ui.refusals > 0) return kExitError;

    const auto after = FieldValues(dlg, dlg.CodePage());
    for (std::size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i]) std::cout << kFieldNames[i] << " = " << after[i] << "\n";
    if (name == "com-port" || name == "baud-rate")
        std::cout << PortLine(dlg.CodePage().FromAnsi(dlg.m_ComPort), dlg.m_BaudRate) << "\n";
    return kExitOk;
}

// Without a name: a settings file of the defaults, whatever was there (the way out of a
// file that is no settings file). With one: that field's default, the way the DEFAULT
// buttons of the options dialog put theirs back; the others stay.
int ResetConfig(const std::string& name) {
    if (name == kBoardField) return ResetBoard();
    if (!name.empty() && name != "source-file" && IsSourceField(name))
        throw UsageError{name + " follows source-file: reset that instead"};
    if (!name.empty() && !IsWindowField(name)) throw UsageError{"no setting named " + name};
    if (!name.empty() && ReportedSavedSettingsProblem()) return kExitError;
    ConsoleUi ui("");
    ui.optionField = name;
    ui.pressDefault = true;
    CTarnwickDlg dlg(ui);
    if (!name.empty()) dlg.LoadSettings();
    const SettingsRecord defaults;
    if (name == "compiler-options" || name == "linker-options") {
        dlg.OnChangeOptions();
    } else {
        if (name.empty()) static_cast<SettingsRecord&>(dlg) = defaults;
        if (name == "compiler-folder") dlg.m_CompilerFolder = defaults.m_CompilerFolder;
        if (name == "source-file") {
            dlg.m_SourceFile = defaults.m_SourceFile;
            dlg.m_SourceName = defaults.m_SourceName;
            dlg.m_SourceFolder = defaults.m_SourceFolder;
        }
        if (name == "csub-name") dlg.m_CsubName = defaults.m_CsubName;
        if (name == "baud-rate") dlg.m_BaudRate = defaults.m_BaudRate;
        if (name == "com-port") dlg.m_ComPort = defaults.m_ComPort;
        if (name == "test-file") dlg.m_TestFile = defaults.m_TestFile;
        dlg.SaveSettings();
    }
    if (ui.refusals > 0) return kExitError;
    const auto values = FieldValues(dlg, dlg.CodePage());
    for (std::size_t i = 0; i < values.size(); ++i)
        if (name.empty() || kFieldNames[i] == name || (name == "source-file" && IsSourceField(kFieldNames[i])))
            std::cout << kFieldNames[i] << " = " << values[i] << "\n";
    return name.empty() ? ResetBoard() : kExitOk;
}

}  // namespace

void RegisterConfigCommands(CLI::App& app, int& exitCode) {
    CLI::App* config = app.add_subcommand(
        "config", "Show the settings saved in KVELLConfig.txt in this folder, and the board saved in TarnwickBoard.txt");
    config->require_subcommand(0, 1);
    auto name = std::make_shared<std::string>();
    auto value = std::make_shared<std::string>();
    CLI::App* set = config->add_subcommand("set", "Change one setting the way the Windows tool does, and save it");
    set->add_option("NAME", *name, "compiler-folder, source-file, csub-name, compiler-options, linker-options, "
                                   "baud-rate, com-port, test-file or board (" + BoardNames() + ")")
        ->required();
    set->add_option("VALUE", *value, "The new value (may be empty, may start with '-')");
    // Option strings start with '-': such a value is not taken for an option of ours.
    set->allow_extras();
    set->callback([set, name, value, &exitCode] {
        std::vector<std::string> rest = set->remaining();
        std::erase(rest, std::string("--"));
        if (set->count("VALUE") > 0) rest.insert(rest.begin(), *value);
        if (rest.size() != 1) throw UsageError{"config set takes one NAME and one VALUE (quote a value with spaces)"};
        exitCode = SetConfig(*name, rest.front());
    });
    auto resetName = std::make_shared<std::string>();
    CLI::App* reset = config->add_subcommand(
        "reset", "Put the built-in default of one setting back (as the DEFAULT buttons do), or of all ten and the board");
    reset->add_option("NAME", *resetName, "The setting (default: all of them)");
    reset->callback([resetName, &exitCode] { exitCode = ResetConfig(*resetName); });
    config->callback([config, &exitCode] {
        if (config->get_subcommands().empty()) exitCode = PrintConfig();
    });
}

}  // namespace tarnwick::cli
