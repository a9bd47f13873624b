#include "winapp/main_window_logic.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/paths.h"
#include "csub/conversion.h"
#include "csub/csub_file_name.h"
#include "csub/source_symbols.h"

namespace tarnwick {
namespace {

bool OpensForReading(const std::string& path) {
    std::error_code ec;
    const auto p = PathFromUtf8(path);
    if (std::filesystem::is_directory(p, ec)) return false;
    std::ifstream in(p, std::ios::binary);
    return in.is_open();
}

// Whether the file exists and was written at or after `since` (file times may be coarse:
// two seconds of slack).
bool MadeSince(const std::string& path, std::filesystem::file_time_type since) {
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(PathFromUtf8(path), ec);
    return !ec && written + std::chrono::seconds(2) >= since;
}

// The status line after a conversion: the file written, or that none was.
std::string BuildDoneLine(const ConversionResult& result) {
    if (result.fileSize == 0 || result.outputPath.empty()) return "";
    return "Wrote " + result.outputPath + " (" + std::to_string(result.fileSize) + " bytes)";
}

}  // namespace

FileOpenRequest SourceFileRequest() { return {"c", "*.c", "C Files (*.c)|*.c|All Files (*.*)|*.*||"}; }
FileOpenRequest TestFileRequest() { return {"bas", "*.bas", "C Files (*.bas)|*.bas|All Files (*.*)|*.*||"}; }

// Errors of the conversion and of the build runner: the ownerless "ERROR" box.
class MainWindowLogic::ErrorBox final : public ErrorReporter {
public:
    explicit ErrorBox(MainWindowUi& ui) : ui_(ui) {}
    void ShowError(const std::string& message) override { ui_.ShowError(message); }

private:
    MainWindowUi& ui_;
};

MainWindowLogic::MainWindowLogic(MainWindowUi& ui, MainWindowServices services)
    : ui_(ui),
      services_(std::move(services)),
      codePage_(services_.codePage ? services_.codePage : &PlatformCodePage()) {}

MainWindowLogic::~MainWindowLogic() { OnDialogEnded(); }

void MainWindowLogic::Tell(const std::string& message) {
    if (!message.empty()) ui_.ShowMessage(message);
}

void MainWindowLogic::SaveSettings() {
    const std::string problem = SaveChoices(services_.settingsPath, settings_, *codePage_);
    // Every choice saves, so a folder that cannot be written would say so at every click.
    if (problem.empty() || saveFailureShown_) return;
    saveFailureShown_ = true;
    ui_.ShowMessage(problem);
}

void MainWindowLogic::LoadSettings() {
    // Half-read values of a damaged file would build the wrong thing and be saved back.
    if (const std::string problem = SettingsFileProblemText(services_.settingsPath); !problem.empty()) {
        ui_.ShowMessage(problem + "\n" + kDamagedSettingsMessage);
        return;
    }
    LoadSettingsFile(services_.settingsPath, settings_, *codePage_);
}

void MainWindowLogic::OnInitDialog() {
    LoadSettings();
    ui_.SetControlText(MainControl::CompilerFolderLabel, settings_.compilerFolder);
    ui_.SetControlText(MainControl::SourceFileLabel, settings_.sourceFile);
    ShowPortLine();
    ui_.EnableControl(MainControl::RunOnLoadButton, false);
    ui_.SetControlText(MainControl::TestFileLabel, settings_.testFile);
}

void MainWindowLogic::ShowPortLine() {
    ui_.SetControlText(MainControl::PortText, PortLine(settings_.comPort, settings_.baudRate));
}

bool MainWindowLogic::FilePresent(const std::string& folder, const std::string& fileName) const {
    if (services_.toolchainFilePresent) return services_.toolchainFilePresent(folder, fileName);
    return OpensForReading(folder + fileName);
}

bool MainWindowLogic::ToolchainFilePresent(const std::string& folder, const std::string& fileName) const {
    if (FilePresent(folder, fileName)) return true;
    // A toolchain as its installer left it holds no linker script: the program's own serves.
    return fileName == kLinkerScriptName && !services_.programFolder.empty() &&
           FilePresent(services_.programFolder, fileName);
}

void MainWindowLogic::OnCompilerFolder() {
    const auto folder = ui_.PickFolder(kFolderPickerTitle, kPickerStartFolder);
    if (!folder) return;
    // A rejected folder does not stay in the field: the label and the file show the
    // previous one, and the next build or save must not use the folder the check refused.
    const std::string problem = ChooseToolchainFolder(
        settings_, *folder + services_.sep,
        [this](const std::string& in, const std::string& file) { return ToolchainFilePresent(in, file); });
    if (!problem.empty()) {
        ui_.ShowMessage(problem);
        return;
    }
    ui_.SetControlText(MainControl::CompilerFolderLabel, settings_.compilerFolder);
    SaveSettings();
}

void MainWindowLogic::OnSourceFile() {
    const auto file = ui_.PickFileToOpen(SourceFileRequest());
    if (!file) return;
    Tell(ChooseSourceFile(settings_, *file, services_.sep));  // a warning: the file is taken
    ui_.SetControlText(MainControl::SourceFileLabel, settings_.sourceFile);
    SaveSettings();
}

void MainWindowLogic::OnSelectTestFile() {
    const auto file = ui_.PickFileToOpen(TestFileRequest());
    if (!file) return;
    Tell(ChooseTestFile(settings_, *file, services_.sep));  // a warning: the file is taken
    ui_.SetControlText(MainControl::TestFileLabel, settings_.testFile);
    SaveSettings();
}

void MainWindowLogic::OnAddTestCode() {
    if (!ui_.IsChecked(MainControl::AddTestCodeButton)) {
        ui_.EnableControl(MainControl::RunOnLoadButton, false);
    } else if (!settings_.testFile.empty()) {
        ui_.EnableControl(MainControl::RunOnLoadButton, true);
    } else {
        ui_.ShowMessage(kTestFileFirstMessage);
    }
}

void MainWindowLogic::OnMergeCsub() {
    layout = Layout::Merge;
    GenerateCsub();
}

void MainWindowLogic::OnJoinCsub() {
    layout = Layout::Join;
    GenerateCsub();
}

BuildInputs MainWindowLogic::CurrentBuildInputs() const {
    const SettingsRecord& s = settings_;
    BuildInputs in{s.compilerFolder, s.compilerOptions, s.linkerOptions, s.sourceFolder, s.sourceName};
    // The linker looks for its script in the working folder (the build folder) first, then
    // in the folders given before it with -L.
    const std::string buildFolder = BuildFolderOf(s.compilerFolder, services_.sep);
    if (!services_.programFolder.empty() && !FilePresent(buildFolder, kLinkerScriptName) &&
        FilePresent(services_.programFolder, kLinkerScriptName))
        in.linkerScriptFolder = services_.programFolder;
    return in;
}

void MainWindowLogic::RemoveOldBuildOutput() const {
    // Only a build that will run replaces them; a refused one leaves them alone.
    if (settings_.compilerFolder.empty() || settings_.sourceFile.empty()) return;
    const std::string stem = settings_.sourceFolder + settings_.sourceName;
    for (const char* extension : {".o", ".elf"}) {
        const auto path = PathFromUtf8(stem + extension);
        // SOURCE FILE takes any file after its warning: the source may be one of the two.
        if (SamePath(path, PathFromUtf8(settings_.sourceFile))) continue;
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
}

void MainWindowLogic::GenerateCsub() {
    ui_.SetControlText(MainControl::StatusLine, "");
    if (layout == Layout::Merge) {
        NameDialogData nameDlg;
        nameDlg.name = settings_.csubName;
        // A name MMBasic would not load is refused, and the prompt comes back with it to mend.
        while (true) {
            // Cancel (or Esc) is the user's way to stop: nothing is built.
            if (!ui_.RunNameDialog(nameDlg)) return;
            const std::string problem = ChooseCsubName(settings_, nameDlg.name, *codePage_);
            if (problem.empty()) {
                SaveSettings();
                break;
            }
            ui_.ShowMessage(problem);
        }
    }

    RemoveOldBuildOutput();
    const auto buildStart = std::filesystem::file_time_type::clock::now();
    const ScriptRun run = RunBuild();
    if (run.failed) return;  // said; there is nothing new to convert
    const std::string elfPath = settings_.sourceFolder + settings_.sourceName + ".elf";
    if (run.started && services_.buildWatch) {
        const ElfWait wait = WaitForBuiltElf(*services_.buildWatch, elfPath, run.processId);
        if (wait == ElfWait::TimedOut) {
            ui_.ShowMessage(kBuildStillRunningMessage);
            return;
        }
        // No ELF from this build (one that the old output's removal could not take away
        // is older than the build): the compiler's or linker's words are in the build's
        // console window, and converting would only say that a file cannot be opened.
        if (wait == ElfWait::BuildEnded || !MadeSince(elfPath, buildStart)) {
            csubFileSize = 0;  // as after a conversion that found no ELF: nothing new to send
            ui_.ShowMessage(kBuildFailedMessage);
            return;
        }
    }

    ErrorBox errors(ui_);
    NoClipboard noClipboard;
    SystemClock systemClock;
    ConversionServices services{errors, services_.clipboard ? *services_.clipboard : noClipboard,
                                services_.clock ? *services_.clock : systemClock, *codePage_};
    // The CSUB's name goes into the file as 8-bit text.
    ConversionRequest request{elfPath, codePage_->ToAnsi(settings_.csubName), settings_.sourceFile, layout};
    // The batch compiled the source beside the ELF file: its sections tell whether what main
    // cannot reach is known.
    request.functionsApart = FunctionsInSectionsOfTheirOwn(settings_.sourceFolder + settings_.sourceName + ".o");
    try {
        const ConversionResult result = ConvertElfToCsub(request, services);
        csubFileSize = result.fileSize;
        ui_.SetControlText(MainControl::StatusLine, BuildDoneLine(result));
        if (!result.warnings.empty()) {
            std::string text;
            for (const std::string& w : result.warnings) text += (text.empty() ? "" : "\n") + w;
            ui_.ShowMessage(text);
        }
    } catch (const std::exception& e) {
        // As the dialog framework's command handling reports an error raised by a handler:
        // the request ends and csubFileSize keeps its earlier value.
        ui_.ShowMessage(e.what());
    }
}

ScriptRun MainWindowLogic::RunBuild() {
    ErrorBox errors(ui_);
    BuildRunnerInputs in{settings_.compilerFolder, settings_.sourceFile, [this] { return WriteBuildScript(); },
                         [this](const std::string& text) { ui_.ShowMessage(text); }};
    if (!services_.launcher) {
        if (settings_.compilerFolder.empty() || settings_.sourceFile.empty()) {
            in.showMessage(settings_.compilerFolder.empty() ? kCompilerFolderNotSet : kSourceFileNotSet);
        } else if (const Expected<BuildScriptPlace> place = WriteBuildScript(); !place) {
            ui_.ShowError(place.Error().message);
        } else {
            ui_.ShowError(kNoBuildRunnerMessage);
        }
        return {};
    }
    return tarnwick::RunBuild(in, *services_.launcher, errors);
}

Expected<BuildScriptPlace> MainWindowLogic::WriteBuildScript() {
    Expected<BuildScriptPlace> place = tarnwick::WriteBuildScript(CurrentBuildInputs(), services_.scriptFallbackFolder,
                                                                  services_.batchCoding, services_.sep);
    if (place) {
        buildFolder = place->buildFolder;
        scriptFolder = place->scriptFolder;
        batchName = place->batchName;
    }
    return place;
}

void MainWindowLogic::OnChangeOptions() {
    OptionsDialogData dlg;
    dlg.defaultCompilerText = kDefaultCompilerOptions;
    dlg.defaultLinkerText = kDefaultLinkerOptions;
    dlg.compilerText = settings_.compilerOptions;
    dlg.linkerText = settings_.linkerOptions;
    if (!ui_.RunOptionsDialog(dlg)) return;
    settings_.compilerOptions = dlg.compilerText;
    settings_.linkerOptions = dlg.linkerText;
    SaveSettings();
}

void MainWindowLogic::OnComSetup() {
    PortSetupData dlg;
    dlg.baudEntry = std::to_string(settings_.baudRate);
    dlg.portEntry = settings_.comPort;
    if (services_.listPorts) dlg.presentPorts = services_.listPorts();
    if (!ui_.RunComPortDialog(dlg)) return;
    settings_.baudRate = ParseLeadingInt(dlg.baudEntry);
    ChoosePort(settings_, dlg.portEntry, *codePage_);
    SaveSettings();
    ShowPortLine();
}

void MainWindowLogic::OnSendData() {
    if (!services_.transfer) return;
    // The check boxes count as they are now, RUN ON LOAD even while it is disabled.
    const SendRequest request{
        .csubPath = settings_.sourceFolder + CsubFileName(settings_.sourceName),
        .port = settings_.comPort,
        .baudRate = settings_.baudRate,
        .testFile = settings_.testFile,
        .addTestCode = ui_.IsChecked(MainControl::AddTestCodeButton),
        .runOnLoad = ui_.IsChecked(MainControl::RunOnLoadButton),
        .csubFileSize = csubFileSize,
        .codePage = codePage_,
    };
    ui_.SetControlText(MainControl::StatusLine, "");
    const SendDataResult result = services_.transfer->Send(request);
    if (result.outcome == SendOutcome::Done)
        ui_.SetControlText(MainControl::StatusLine, "Sent " + FilePart(request.csubPath, services_.sep) + " to " +
                                                        request.port + " (" + std::to_string(result.packetCount) +
                                                        " blocks)");
    if (result.portOpen) portOpen = true;
    csubFileSize = result.csubFileSize;
    packetCount = result.packetCount;
}

void MainWindowLogic::OnAbout() { ui_.ShowAbout(); }

void MainWindowLogic::CloseTransfer() {
    if (portOpen && services_.transfer && !transferClosed_) {
        transferClosed_ = true;
        services_.transfer->Close();
    }
}

void MainWindowLogic::OnClose() { CloseTransfer(); }

void MainWindowLogic::OnDialogEnded() { CloseTransfer(); }

}  // namespace tarnwick
