#pragma once
#include <windows.h>

#include <atomic>

#include "serial/progress_dialog.h"

namespace tarnwick::winapp {

// Private messages of the progress dialog.
inline constexpr UINT PDM_DISABLE_CANCEL = WM_USER + 1234;
inline constexpr UINT PDM_ENABLE_CANCEL = WM_USER + 1235;
inline constexpr UINT PDM_DONE = WM_USER + 1236;
inline constexpr UINT PDM_SET_PROGRESS = WM_USER + 1237;
inline constexpr UINT PDM_SET_STATUS = WM_USER + 1238;
inline constexpr UINT PDM_CANCEL = WM_USER + 1239;

// The progress dialog window as the worker sees it: each report is a message sent to
// the dialog, carried out on the dialog's thread before the call returns.
class ProgressHwnd final : public ProgressWindow {
public:
    void Attach(HWND window) { hWnd_ = window; }
    HWND Handle() const { return hWnd_; }
    bool Exists() const override;
    void SetStatus(const std::string& utf8) override;
    void SetProgress(int position) override;
    void SetCaption(const std::string& utf8) override;
    void ShowTransfer(const TransferEvent& event) override;
    void EnableCancel(bool enabled) override;
    void PostDone(ProgressResult result) override;

private:
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) const;
    std::atomic<HWND> hWnd_{nullptr};
};

// ProgressDialog's window: a dialog from an in-memory template (caption, status line, progress
// bar, Cancel), owned by the main window. It ends with the values 1 (done), 2 (failed),
// 3 (no thread) and 0x10002 (cancelled), as EndDialog results.
class ProgressDialogWin32 final : public ProgressDialogHost {
public:
    void SetOwner(HWND owner) { owner_ = owner; }
    ProgressResult RunDialog(ProgressDialog& dialog) override;

private:
    static INT_PTR CALLBACK ProgressDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND owner_ = nullptr;
    ProgressDialog* dialog_ = nullptr;
    // Outlives every dialog: a worker that is still finishing may look at it.
    ProgressHwnd window_;
};

}  // namespace tarnwick::winapp
