#pragma once
#include <memory>

#include "serial/serial_log.h"
#include "winapp/dialog.h"
#include "winapp/main_window_logic.h"

namespace tarnwick::winapp {

class Win32Transfer;

// What the main window's logic asks of Windows: message boxes, pickers, the small
// dialogs and the controls of template 102.
class Win32MainWindowUi final : public MainWindowUi {
public:
    void Attach(HWND window) { hWnd_ = window; }

    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& text) override;
    std::optional<std::string> PickFolder(const std::string& title, const std::string& startFolder) override;
    std::optional<std::string> PickFileToOpen(const FileOpenRequest& request) override;
    bool RunNameDialog(NameDialogData& dialog) override;
    bool RunOptionsDialog(OptionsDialogData& dialog) override;
    bool RunComPortDialog(PortSetupData& dialog) override;
    void ShowAbout() override;
    void SetControlText(MainControl control, const std::string& text) override;
    void EnableControl(MainControl control, bool enabled) override;
    bool IsChecked(MainControl control) override;

private:
    HWND hWnd_ = nullptr;
};

// The main window (template 102): every control goes to MainWindowLogic's handler.
class MainWindow final : public Dialog {
public:
    // `transfer` (may be null) gets the window as owner of its boxes; the constructor
    // begins the diagnostic log `log` (may be null).
    MainWindow(MainWindowServices services, Win32Transfer* transfer, SerialLog* log);
    ~MainWindow() override;
    MainWindowLogic& Logic() { return logic_; }

protected:
    BOOL OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
    void DoDataExchange(bool fromControls) override;

private:
    void Paint();

    Win32MainWindowUi ui_;
    Win32Transfer* transfer_;
    MainWindowLogic logic_;
    HICON hIcon_;
};

}  // namespace tarnwick::winapp
