// tarnwick config: the choices saved in "KVELLConfig.txt" in the working folder, shared with
// the Windows tool, and the board saved beside it for the command line ("TarnwickBoard.txt",
// board_choice.h). "config set NAME VALUE" changes one of them the way the window does,
// refusing what cannot work; "config reset [NAME]" puts the built-in defaults back.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <optional>

#include "cli/board_choice.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/saved_settings.h"
#include "cli/toolchain_locator.h"
#include "common/paths.h"
#include "csub/basic_limits.h"
#include "settings/choice_rules.h"
#include "toolchain/option_defaults.h"

namespace tarnwick::cli {
namespace {

// A saved choice refused, or a settings file that could not be written: said on stderr.
void Tell(const std::string& message) { std::cerr << message << "\n"; }

// Saves the record; false, with the reason on stderr, when it could not be.
bool Save(const SettingsRecord& record) {
    const std::string problem = SaveChoices(kSettingsFileName, record, PlatformCodePage());
    if (!problem.empty()) Tell(problem);
    return problem.empty();
}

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
    const auto values = SettingValues(record);
    for (std::size_t i = 0; i < values.size(); ++i) std::cout << kSettingNames[i] << " = " << values[i] << "\n";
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
    if (const Status saved = SaveBoard(*board); !saved) {
        std::cerr << "tarnwick: " << kBoardFileName << " cannot be written: " << saved.Error().message << "\n";
        return kExitError;
    }
    std::cout << kBoardField << " = " << board->name << "\n";
    return kExitOk;
}

int ResetBoard() {
    if (const Status forgotten = ForgetBoard(); !forgotten) {
        std::cerr << "tarnwick: " << kBoardFileName << " cannot be removed: " << forgotten.Error().message << "\n";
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
        std::string folder = FullPath(value);
        if (!IsFolder(folder)) throw UsageError{"no such folder: " + value};
        return folder;
    }
    if (name == "source-file" || name == "test-file") {
        // The file-open dialog asks only that the file's folder exists.
        std::string file = FullPath(value);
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

// Takes `value` (as Answer gave it) for the setting `name` into `record`, by that
// setting's rule; false when the rule refuses it (said on stderr).
bool Choose(SettingsRecord& record, const std::string& name, const std::string& value) {
    if (name == "compiler-folder") {
        // The linker runs with the script that ships with tarnwick when the folder has none.
        const auto present = [](const std::string& folder, const std::string& fileName) {
            if (fileName == kLinkerScriptName) return !LinkerScriptFolder(folder).empty();
            std::error_code ec;
            return std::filesystem::is_regular_file(PathFromUtf8(folder + fileName), ec);
        };
        const std::string problem = ChooseToolchainFolder(record, value + kPathSep, present);
        if (!problem.empty()) Tell(problem);
        return problem.empty();
    }
    // A source or test file of another kind is taken, after its warning.
    std::string warning;
    if (name == "source-file") warning = ChooseSourceFile(record, value);
    if (name == "test-file") warning = ChooseTestFile(record, value);
    if (!warning.empty()) Tell(warning);
    if (name == "csub-name") ChooseCsubName(record, value, PlatformCodePage());  // Answer checked it
    if (name == "compiler-options") record.compilerOptions = value;
    if (name == "linker-options") record.linkerOptions = value;
    if (name == "com-port") ChoosePort(record, value, PlatformCodePage());
    if (name == "baud-rate") record.baudRate = ParseLeadingInt(value);
    return true;
}

int SetConfig(const std::string& name, const std::string& value) {
    if (name == kBoardField) return SetBoard(value);
    if (name == "source-name" || name == "source-folder")
        throw UsageError{name + " follows source-file: set that instead"};
    if (!IsWindowField(name)) {
        std::string names;
        for (const char* n : kSettingNames) names += std::string(names.empty() ? "" : ", ") + n;
        throw UsageError{"no setting named " + name + " (there are " + names + ", " + kBoardField + ")"};
    }

    const std::string answer = Answer(name, value);
    if (ReportedSavedSettingsProblem()) return kExitError;
    SettingsRecord record;
    LoadSettingsFile(kSettingsFileName, record, PlatformCodePage());
    const auto before = SettingValues(record);
    if (!Choose(record, name, answer) || !Save(record)) return kExitError;

    const auto after = SettingValues(record);
    for (std::size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i]) std::cout << kSettingNames[i] << " = " << after[i] << "\n";
    if (name == "com-port" || name == "baud-rate") std::cout << PortLine(record.comPort, record.baudRate) << "\n";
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
    SettingsRecord record;
    if (!name.empty()) LoadSettingsFile(kSettingsFileName, record, PlatformCodePage());
    const SettingsRecord defaults;
    if (name == "compiler-folder") record.compilerFolder = defaults.compilerFolder;
    if (name == "source-file") {
        record.sourceFile = defaults.sourceFile;
        record.sourceName = defaults.sourceName;
        record.sourceFolder = defaults.sourceFolder;
    }
    if (name == "csub-name") record.csubName = defaults.csubName;
    if (name == "compiler-options") record.compilerOptions = defaults.compilerOptions;
    if (name == "linker-options") record.linkerOptions = defaults.linkerOptions;
    if (name == "baud-rate") record.baudRate = defaults.baudRate;
    if (name == "com-port") record.comPort = defaults.comPort;
    if (name == "test-file") record.testFile = defaults.testFile;
    if (!Save(record)) return kExitError;
    const auto values = SettingValues(record);
    for (std::size_t i = 0; i < values.size(); ++i)
        if (name.empty() || kSettingNames[i] == name || (name == "source-file" && IsSourceField(kSettingNames[i])))
            std::cout << kSettingNames[i] << " = " << values[i] << "\n";
    return name.empty() ? ResetBoard() : kExitOk;
}

}  // namespace

void RegisterConfigCommands(CLI::App& app, int& exitCode) {
    CLI::App* config = app.add_subcommand(
        "config",
        "Show the settings saved in KVELLConfig.txt in this folder, and the board saved in TarnwickBoard.txt");
    config->require_subcommand(0, 1);
    auto name = std::make_shared<std::string>();
    auto value = std::make_shared<std::string>();
    CLI::App* set = config->add_subcommand("set", "Change one setting the way the Windows tool does, and save it");
    set->add_option("NAME", *name,
                    "compiler-folder, source-file, csub-name, compiler-options, linker-options, "
                    "baud-rate, com-port, test-file or board (" +
                        BoardNames() + ")")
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
        "reset",
        "Put the built-in default of one setting back (as the DEFAULT buttons do), or of all ten and the board");
    reset->add_option("NAME", *resetName, "The setting (default: all of them)");
    reset->callback([resetName, &exitCode] { exitCode = ResetConfig(*resetName); });
    config->callback([config, &exitCode] {
        if (config->get_subcommands().empty()) exitCode = PrintConfig();
    });
}

}  // namespace tarnwick::cli
