#pragma once
#include <optional>
#include <string>

#include "winapp/dialog_data.h"

namespace tarnwick {

// Controls of the main window that its handlers read or change (the Windows tool maps
// them to the control ids of its dialog template).
enum class MainControl {
    CompilerFolderLabel,  // static text, shows compilerFolder
    SourceFileLabel,      // static text, shows sourceFile
    TestFileLabel,        // static text, shows testFile
    SelectFileButton,     // push button SELECT FILE
    PortText,             // read-only edit, shows the port line
    AddTestCodeButton,    // check box ADD TEST CODE
    RunOnLoadButton,      // check box RUN ON LOAD
    StatusLine,           // static text: what the last MERGE, JOIN or SEND DATA did
};

// A file-open dialog: default extension, initial file name and filter in the dialog
// framework's "text|pattern|...||" form; the folder of the chosen path must exist.
struct FileOpenRequest {
    std::string defaultExtension;  // "c"
    std::string initialName;       // "*.c"
    std::string filter;            // "C Files (*.c)|*.c|All Files (*.*)|*.*||"
};

// Everything the main window's logic asks of the window system. All texts are UTF-8.
// Each call is modal where a dialog is shown and returns when the user has answered.
class MainWindowUi {
public:
    virtual ~MainWindowUi() = default;

    // Message box of the main window: modal to it, titled "Tarnwick", one OK button.
    virtual void ShowMessage(const std::string& text) = 0;
    // Message box with no owner window, titled "ERROR", one OK button.
    virtual void ShowError(const std::string& text) = 0;

    // Folder picker with `title`, opening at `startFolder`. The chosen folder's full path
    // (without a trailing separator), or nothing when the user cancelled.
    virtual std::optional<std::string> PickFolder(const std::string& title, const std::string& startFolder) = 0;
    // File-open dialog. The chosen file's full path, or nothing when cancelled.
    virtual std::optional<std::string> PickFileToOpen(const FileOpenRequest& request) = 0;

    // The modal dialogs: each shows the object's fields and, on OK, leaves the user's
    // answers in them and returns true; any other end returns false.
    virtual bool RunNameDialog(NameDialogData& dialog) = 0;        // template 132
    virtual bool RunOptionsDialog(OptionsDialogData& dialog) = 0;  // template 134; DEFAULT buttons call
                                                                   // OnCompilerDefault/OnLinkerDefault
    virtual bool RunComPortDialog(PortSetupData& dialog) = 0;      // template 136; call Preselect to
                                                                   // fill and preselect, TakeSelections on OK
    virtual void ShowAbout() = 0;                                  // template 100

    // Controls of the main window.
    virtual void SetControlText(MainControl control, const std::string& text) = 0;
    virtual void EnableControl(MainControl control, bool enabled) = 0;
    virtual bool IsChecked(MainControl control) = 0;  // check state of a check box, now
};

}  // namespace tarnwick
