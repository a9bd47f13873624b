#pragma once
#include <memory>

#include "winapp/main_window_logic.h"
#include "serial/debug_dump.h"
#include "winapp/dialog.h"

namespace tarnwick::winapp {

class Win32Transfer;

// What the main window's logic asks of Windows: message boxes, pickers, the small
// dialogs and the controls of template 102.
class Win32MainWindowUi final : public MainWindowUi {
public:
    void Attach(HWND window) { m_hWnd = window; }

    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& text) override;
    std::optional<std::string> PickFolder(const std::string& title, const std::string& startFolder) override;
    std::optional<std::string> PickFileToOpen(const FileOpenRequest& request) override;
    bool RunNameDialog(CGetNameDlg& dialog) override;
    bool RunOptionsDialog(CCompLinkOptionDlg& dialog) override;
    bool RunComPortDialog(CComPortSetUP& dialog) override;
    void ShowAbout() override;
    void SetControlText(MainControl control, const std::string& text) override;
    void EnableControl(MainControl control, bool enabled) override;
    bool IsChecked(MainControl control) override;

private:
    HWND m_hWnd = nullptr;
};

// The main window (template 102): every control goes to CTarnwickDlg's handler.
class MainWindow final : public Dialog {
public:
    // `transfer` (may be null) gets the window as owner of its boxes; the constructor
    // begins the diagnostic log `log` (may be null).
    MainWindow(MainWindowServices services, Win32Transfer* transfer, CDebugDump* log);
    ~MainWindow() override;
    CTarnwickDlg& Logic() { return m_Logic; }

protected:
    BOOL OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
    void DoDataExchange(bool fromControls) override;

private:
    void Paint();

    Win32MainWindowUi m_Ui;
    Win32Transfer* m_Transfer;
    CTarnwickDlg m_Logic;
    HICON m_hIcon;
};

}  // namespace tarnwick::winapp
