#include "winapp/main_window_logic.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/paths.h"
#include "csub/basic_limits.h"
#include "csub/conversion.h"

namespace tarnwick {
namespace {

const char* const kToolchainFiles[] = {"arm-none-eabi-gcc", "arm-none-eabi-ld", "arm-gcc-link.ld"};

bool OpensForReading(const std::string& path) {
    std::error_code ec;
    const auto p = PathFromUtf8(path);
    if (std::filesystem::is_directory(p, ec)) return false;
    std::ifstream in(p, std::ios::binary);
    return in.is_open();
}

}  // namespace

std::string ToolchainFileName(int index) {
    return index < 2 ? std::string(kToolchainFiles[index]) + kExecutableSuffix : kToolchainFiles[index];
}

FileOpenRequest SourceFileRequest() { return {"c", "*.c", "C Files (*.c)|*.c|All Files (*.*)|*.*||"}; }
FileOpenRequest TestFileRequest() { return {"bas", "*.bas", "C Files (*.bas)|*.bas|All Files (*.*)|*.*||"}; }

std::string PortLine(const std::string& comPortUtf8, std::int32_t baudRate) {
    // The window's buffer holds 199 characters; a longer line (a hand-edited port name)
    // is shown whole rather than cut.
    return "CURRENT: " + comPortUtf8 + ", " + std::to_string(baudRate) + ",8,N,1";
}

// Errors of the conversion and of the build runner: the ownerless "ERROR" box.
class CTarnwickDlg::ErrorBox final : public ErrorReporter {
public:
    explicit ErrorBox(MainWindowUi& ui) : m_Ui(ui) {}
    void ShowError(const std::string& message) override { m_Ui.ShowError(message); }

private:
    MainWindowUi& m_Ui;
};

CTarnwickDlg::CTarnwickDlg(MainWindowUi& ui, MainWindowServices services)
    : m_Ui(ui),
      m_Services(std::move(services)),
      m_CodePage(m_Services.codePage ? m_Services.codePage : &PlatformCodePage()) {}

CTarnwickDlg::~CTarnwickDlg() { OnDialogEnded(); }

void CTarnwickDlg::SaveSettings() {
    // The message names neither the file nor a reason: both follow on the next line.
    std::string reason;
    if (!SaveSettingsFile(m_Services.settingsPath, *this, *m_CodePage, &reason))
        m_Ui.ShowMessage(std::string(kSaveFailedMessage) + "\n" +
                         Utf8FromPath(std::filesystem::absolute(PathFromUtf8(m_Services.settingsPath))) + ": " + reason);
}

void CTarnwickDlg::LoadSettings() { LoadSettingsFile(m_Services.settingsPath, *this, *m_CodePage); }

bool CTarnwickDlg::OnInitDialog() {
    LoadSettings();
    m_Ui.SetControlText(MainControl::CompilerFolderLabel, m_CompilerFolder);
    m_Ui.SetControlText(MainControl::SourceFileLabel, m_SourceFile);
    ShowPortLine();
    m_Ui.EnableControl(MainControl::RunOnLoadButton, false);
    m_Ui.SetControlText(MainControl::TestFileLabel, m_TestFile);
    return true;
}

void CTarnwickDlg::ShowPortLine() {
    m_Ui.SetControlText(MainControl::PortText, PortLine(m_CodePage->FromAnsi(m_ComPort), m_BaudRate));
}

bool CTarnwickDlg::ToolchainFilePresent(const std::string& fileName) const {
    if (m_Services.toolchainFilePresent) return m_Services.toolchainFilePresent(m_CompilerFolder, fileName);
    return OpensForReading(m_CompilerFolder + fileName);
}

void CTarnwickDlg::OnCompilerFolder() {
    const auto folder = m_Ui.PickFolder(kFolderPickerTitle, kPickerStartFolder);
    if (!folder) return;
    // A rejected folder does not stay in the field: the label and the file show the
    // previous one, and the next build or save must not use the folder the check refused.
    const std::string previous = m_CompilerFolder;
    m_CompilerFolder = *folder + m_Services.sep;
    for (int i = 0; i < 3; ++i) {
        if (!ToolchainFilePresent(ToolchainFileName(i))) {
            m_CompilerFolder = previous;
            m_Ui.ShowMessage(ToolchainFileName(i) + kNotInFolderSuffix);
            return;
        }
    }
    m_Ui.SetControlText(MainControl::CompilerFolderLabel, m_CompilerFolder);
    SaveSettings();
}

void CTarnwickDlg::OnSourceFile() {
    const auto file = m_Ui.PickFileToOpen(SourceFileRequest());
    if (!file) return;
    m_SourceFile = *file;
    if (!EndsWith(FilePart(m_SourceFile, m_Services.sep), ".c")) m_Ui.ShowMessage(kSourceNotCMessage);
    m_Ui.SetControlText(MainControl::SourceFileLabel, m_SourceFile);
    m_SourceName = BaseName(m_SourceFile, m_Services.sep);
    const auto cut = m_SourceFile.rfind(m_Services.sep);
    m_SourceFolder = (cut == std::string::npos ? m_SourceFile : m_SourceFile.substr(0, cut)) + m_Services.sep;
    SaveSettings();
}

void CTarnwickDlg::OnSelectTestFile() {
    const auto file = m_Ui.PickFileToOpen(TestFileRequest());
    if (!file) return;
    m_TestFile = *file;
    if (!EndsWith(FilePart(m_TestFile, m_Services.sep), ".bas")) m_Ui.ShowMessage(kTestNotBasMessage);
    m_Ui.SetControlText(MainControl::TestFileLabel, m_TestFile);
    SaveSettings();
}

void CTarnwickDlg::OnAddTestCode() {
    if (!m_Ui.IsChecked(MainControl::AddTestCodeButton)) {
        m_Ui.EnableControl(MainControl::RunOnLoadButton, false);
    } else if (!m_TestFile.empty()) {
        m_Ui.EnableControl(MainControl::RunOnLoadButton, true);
    } else {
        m_Ui.ShowMessage(kTestFileFirstMessage);
    }
}

void CTarnwickDlg::OnMergeCsub() {
    m_GenMode = kGenModeMerge;
    GenerateCsub();
}

void CTarnwickDlg::OnJoinCsub() {
    m_GenMode = kGenModeJoin;
    GenerateCsub();
}

BuildInputs CTarnwickDlg::CurrentBuildInputs() const {
    return {m_CompilerFolder, m_CompilerOptions, m_LinkerOptions, m_SourceFolder, m_SourceName};
}

void CTarnwickDlg::RemoveOldBuildOutput() const {
    // Only a build that will run replaces them; a refused one leaves them alone.
    if (m_CompilerFolder.empty() || m_SourceFile.empty()) return;
    const std::string stem = m_SourceFolder + m_SourceName;
    for (const char* extension : {".o", ".elf"}) {
        const auto path = PathFromUtf8(stem + extension);
        // SOURCE FILE takes any file after its warning: the source may be one of the two.
        if (SamePath(path, PathFromUtf8(m_SourceFile))) continue;
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
}

void CTarnwickDlg::GenerateCsub() {
    if (m_GenMode == kGenModeMerge) {
        CGetNameDlg nameDlg;
        nameDlg.m_Name = m_CodePage->FromAnsi(m_CsubName);
        // A name MMBasic would not load is refused, and the prompt comes back with it to mend.
        while (m_Ui.RunNameDialog(nameDlg)) {
            const std::string name = m_CodePage->ToAnsi(nameDlg.m_Name);
            const std::string problem = BasicNameProblem(name);
            if (problem.empty()) {
                m_CsubName = name;
                SaveSettings();
                break;
            }
            m_Ui.ShowMessage(problem);
        }
        // Cancel keeps the old name, and the request goes on with it, unless MMBasic cannot
        // take it either (a first MERGE with no name yet, a hand-edited settings file).
        const std::string problem = BasicNameProblem(m_CsubName);
        if (!problem.empty()) {
            m_Ui.ShowMessage(problem);
            return;
        }
    }

    RemoveOldBuildOutput();
    const ScriptRun run = RunBuild();
    const std::string elfPath = m_SourceFolder + m_SourceName + ".elf";
    if (run.started && m_Services.buildWatch &&
        WaitForBuiltElf(*m_Services.buildWatch, elfPath, run.processId) == ElfWait::TimedOut) {
        m_Ui.ShowMessage(kBuildStillRunningMessage);
        return;
    }

    ErrorBox errors(m_Ui);
    NoClipboard noClipboard;
    SystemClock systemClock;
    ConversionServices services{errors, m_Services.clipboard ? *m_Services.clipboard : noClipboard,
                                m_Services.clock ? *m_Services.clock : systemClock, *m_CodePage};
    ConversionRequest request{elfPath, m_CsubName, m_SourceFile,
                              m_GenMode == kGenModeJoin ? Layout::Join : Layout::Merge};
    try {
        const ConversionResult result = ConvertElfToCsub(request, services);
        m_CsubFileSize = result.fileSize;
        if (!result.warnings.empty()) {
            std::string text;
            for (const std::string& w : result.warnings) text += (text.empty() ? "" : "\n") + w;
            m_Ui.ShowMessage(text);
        }
    } catch (const std::exception& e) {
        // As the dialog framework's command handling reports an error raised by a handler:
        // the request ends and m_CsubFileSize keeps its earlier value.
        m_Ui.ShowMessage(e.what());
    }
}

ScriptRun CTarnwickDlg::RunBuild() {
    ErrorBox errors(m_Ui);
    BuildRunnerInputs in{m_CompilerFolder, m_SourceFile, [this] {
                             WriteBuildScript();
                             return BuildScriptPlace{m_BuildFolder, m_BatchName};
                         },
                         [this](const std::string& text) { m_Ui.ShowMessage(text); }};
    if (!m_Services.launcher) {
        if (m_CompilerFolder.empty() || m_SourceFile.empty()) {
            in.showMessage(m_CompilerFolder.empty() ? kCompilerFolderNotSet : kSourceFileNotSet);
        } else {
            WriteBuildScript();
            m_Ui.ShowError(kNoBuildRunnerMessage);
        }
        return {};
    }
    return tarnwick::RunBuild(in, *m_Services.launcher, errors);
}

void CTarnwickDlg::WriteBuildScript() {
    const BuildScriptPlace place = tarnwick::WriteBuildScript(CurrentBuildInputs(), m_Services.sep);
    m_BuildFolder = place.buildFolder;
    m_BatchName = place.batchName;
}

void CTarnwickDlg::OnChangeOptions() {
    CCompLinkOptionDlg dlg;
    dlg.m_DefaultCompilerText = kDefaultCompilerOptions;
    dlg.m_DefaultLinkerText = kDefaultLinkerOptions;
    dlg.m_CompilerText = m_CompilerOptions;
    dlg.m_LinkerText = m_LinkerOptions;
    if (!m_Ui.RunOptionsDialog(dlg)) return;
    m_CompilerOptions = dlg.m_CompilerText;
    m_LinkerOptions = dlg.m_LinkerText;
    SaveSettings();
}

void CTarnwickDlg::OnComSetup() {
    CComPortSetUP dlg;
    dlg.m_BaudEntry = std::to_string(m_BaudRate);
    dlg.m_PortEntry = m_CodePage->FromAnsi(m_ComPort);
    if (!m_Ui.RunComPortDialog(dlg)) return;
    m_BaudRate = ParseLeadingInt(dlg.m_BaudEntry);
    m_ComPort = m_CodePage->ToAnsi(dlg.m_PortEntry);
    SaveSettings();
    ShowPortLine();
}

void CTarnwickDlg::OnSendData() {
    if (m_Services.transfer) m_Services.transfer->SendData(*this);
}

void CTarnwickDlg::OnAbout() { m_Ui.ShowAbout(); }

void CTarnwickDlg::CloseTransfer() {
    if (m_PortOpen == 1 && m_Services.transfer && !m_TransferClosed) {
        m_TransferClosed = true;
        m_Services.transfer->Close();
    }
}

void CTarnwickDlg::OnClose() { CloseTransfer(); }

void CTarnwickDlg::OnDialogEnded() { CloseTransfer(); }

}  // namespace tarnwick
