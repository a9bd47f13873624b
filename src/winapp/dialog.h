#pragma once
#include <windows.h>

#include <string>

namespace tarnwick::winapp {

// A modal dialog from a template resource, run with DialogBoxParamW. Subclasses
// fill the hooks: initialisation, commands, other messages and the exchange of
// member values with the controls (towards the controls when the dialog opens,
// back from them when OK ends it).
class Dialog {
public:
    Dialog(int templateId, HWND owner);
    virtual ~Dialog() = default;
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Runs the dialog; returns IDOK, IDCANCEL, what EndDialog was given, or -1.
    INT_PTR DoModal();
    HWND Handle() const { return hWnd_; }

protected:
    // Default: exchange towards the controls; TRUE lets the system set the focus.
    virtual BOOL OnInitDialog();
    // `id` and `code` of WM_COMMAND; return true when handled.
    virtual bool OnCommand(int /*id*/, int /*code*/) { return false; }
    // Every other message; set `handled` to keep it from the default processing.
    virtual INT_PTR OnMessage(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/, bool& /*handled*/) { return 0; }
    virtual void DoDataExchange(bool /*fromControls*/) {}
    virtual void OnOK();
    virtual void OnCancel();

    void EndDialog(INT_PTR result);
    std::wstring ItemText(int id) const;
    void SetItemText(int id, const std::wstring& text);
    bool IsChecked(int id) const;
    void SetChecked(int id, bool checked);
    void EnableItem(int id, bool enable);
    HWND Item(int id) const { return GetDlgItem(hWnd_, id); }

    HWND hWnd_ = nullptr;
    HWND owner_;
    int templateId_;

private:
    static INT_PTR CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

}  // namespace tarnwick::winapp
