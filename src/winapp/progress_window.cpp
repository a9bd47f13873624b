/*
 * Shows the modal progress dialog of a transfer and carries a worker's reports to it. RunDialog
 * builds the template in memory, and ProgressDlgProc publishes the window handle through window_
 * before OnInitDialog runs. From then on calls on ProgressHwnd become messages that the dialog's
 * thread applies to the controls. The dialog ends through PDM_DONE, PDM_CANCEL or a failed start;
 * each passes a ProgressResult through EndValue, which ResultOf turns back for RunDialog's caller.
 */
#include "winapp/progress_window.h"

#include <commctrl.h>

#include <cstring>
#include <vector>

#include "platform/win32/wide.h"
#include "resource.h"
#include "serial/send_data_texts.h"
#include "winapp/dialog_placement.h"

namespace tarnwick::winapp {

using win32::Wide;

namespace {

// A report that the dialog's thread cannot take within this time is dropped: that
// thread is then busy ending the dialog and waiting for the worker.
constexpr UINT kReportLimitMs = 1000;

// The dialog's results as EndDialog values.
INT_PTR EndValue(ProgressResult result) {
    // Each value must stay distinct, because ResultOf maps it back. NoWindow shares the -1 that
    // DialogBoxIndirectParamW itself returns when it cannot create the dialog.
    switch (result) {
        case ProgressResult::Done: return 1;
        case ProgressResult::Failed: return 2;
        case ProgressResult::NoThread: return 3;
        case ProgressResult::Cancelled: return 0x10002;
        case ProgressResult::NoWindow: return -1;
    }
    return 2;
}

// Reverses EndValue. Besides 2, an unknown value also counts as Failed, such as the 0 returned for
// an invalid owner window.
ProgressResult ResultOf(INT_PTR value) {
    switch (value) {
        case 1: return ProgressResult::Done;
        case 3: return ProgressResult::NoThread;
        case 0x10002: return ProgressResult::Cancelled;
        case -1: return ProgressResult::NoWindow;
        default: return ProgressResult::Failed;
    }
}

// Builds the classic in-memory dialog template, item by item.
class TemplateWriter {
public:
    void Word(WORD w) { words_.push_back(w); }
    void Dword(DWORD d) {
        Word(LOWORD(d));
        Word(HIWORD(d));
    }
    void Text(const wchar_t* text) {
        for (; *text; ++text) Word(static_cast<WORD>(*text));
        Word(0);
    }
    // Item records must start on a DWORD boundary. The 32-word header and the 20-word button need
    // no padding, but the 29-word progress bar ends at word 81, so one zero word goes before the
    // status item.
    void AlignDword() {
        if (words_.size() % 2) Word(0);
    }
    void Item(DWORD style, short x, short y, short cx, short cy, WORD id, const wchar_t* className, WORD atom,
              const wchar_t* text) {
        AlignDword();
        Dword(style);
        Dword(0);  // extended style
        Word(static_cast<WORD>(x));
        Word(static_cast<WORD>(y));
        Word(static_cast<WORD>(cx));
        Word(static_cast<WORD>(cy));
        Word(id);
        // A class is either a zero-terminated name or 0xFFFF followed by a system class atom; the
        // reader tells them apart by that first word.
        if (className) {
            Text(className);
        } else {
            Word(0xFFFF);
            Word(atom);
        }
        Text(text);
        Word(0);  // no creation data
    }
    // Points into the vector, so the writer must stay alive and unchanged while the template is in
    // use.
    const DLGTEMPLATE* Data() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    std::vector<WORD> words_;
};

TemplateWriter ProgressTemplate() {
    TemplateWriter t;
    // DS_SHELLFONT includes DS_SETFONT, which makes the point size and font name after the title
    // part of the header.
    t.Dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | DS_MODALFRAME | DS_CENTER | DS_SHELLFONT);
    t.Dword(0);  // extended style
    t.Word(3);   // items
    t.Word(0);
    t.Word(0);
    t.Word(187);
    t.Word(70);
    t.Word(0);  // no menu
    t.Word(0);  // the standard dialog class
    t.Text(L"Dialog");
    t.Word(8);
    t.Text(L"MS Shell Dlg");
    t.Item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 129, 50, 50, 14, IDCANCEL, nullptr, 0x0080, L"&Cancel");
    t.Item(WS_CHILD | WS_VISIBLE | WS_BORDER, 7, 25, 172, 14, IDC_PROGRESS_BAR, PROGRESS_CLASSW, 0, L"");
    t.Item(WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT | SS_CENTERIMAGE, 7, 7, 172, 8, IDC_PROGRESS_STATUS, nullptr,
           0x0082, L"Static");
    return t;
}

}  // namespace

bool ProgressHwnd::Exists() const {
    const HWND window = hWnd_.load();
    return window != nullptr && IsWindow(window);
}

LRESULT ProgressHwnd::Send(UINT message, WPARAM wParam, LPARAM lParam) const {
    // The handle is read once, so the check and the send use the same value even if RunDialog
    // detaches it meanwhile. Without a window the report is dropped.
    const HWND window = hWnd_.load();
    if (!window || !IsWindow(window)) return 0;
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, kReportLimitMs, &result);
    return static_cast<LRESULT>(result);
}

void ProgressHwnd::SetStatus(const std::string& utf8) {
    const std::wstring text = Wide(utf8);
    Send(PDM_SET_STATUS, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void ProgressHwnd::SetProgress(int position) { Send(PDM_SET_PROGRESS, static_cast<WPARAM>(position), 0); }

void ProgressHwnd::SetCaption(const std::string& utf8) {
    const std::wstring text = Wide(utf8);
    Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// The SEND DATA texts: the only transfer this dialog shows.
void ProgressHwnd::ShowTransfer(const TransferEvent& event) { ShowTransferOnDialog(event, *this); }

void ProgressHwnd::EnableCancel(bool enabled) { Send(enabled ? PDM_ENABLE_CANCEL : PDM_DISABLE_CANCEL, 0, 0); }

// Posts instead of sending, so the worker does not wait for the dialog to end. The end value
// travels in wParam and goes unchanged to EndDialog.
void ProgressHwnd::PostDone(ProgressResult result) {
    if (const HWND window = hWnd_.load()) PostMessageW(window, PDM_DONE, static_cast<WPARAM>(EndValue(result)), 0);
}

ProgressResult ProgressDialogWin32::RunDialog(ProgressDialog& dialog) {
    dialog_ = &dialog;
    const TemplateWriter tmpl = ProgressTemplate();
    const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), tmpl.Data(), owner_, &ProgressDlgProc,
                                                   reinterpret_cast<LPARAM>(this));
    // Later reports from a worker that is still finishing now find no window and do nothing.
    window_.Attach(nullptr);
    dialog_ = nullptr;
    return ResultOf(result);
}

INT_PTR CALLBACK ProgressDialogWin32::ProgressDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<ProgressDialogWin32*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->window_.Attach(window);
        CentreOverOwner(window);
        if (!self->dialog_->OnInitDialog(self->window_)) EndDialog(window, EndValue(ProgressResult::NoThread));
        return TRUE;
    }
    auto* self = reinterpret_cast<ProgressDialogWin32*>(GetWindowLongPtrW(window, DWLP_USER));
    // Messages such as WM_SETFONT arrive before WM_INITDIALOG has stored the object, so there is
    // nothing to pass them to yet.
    if (!self) return FALSE;
    ProgressDialog& dialog = *self->dialog_;
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(wParam) != IDCANCEL) return FALSE;
            // The button and the close item both go through PDM_CANCEL, so StopSequence chooses
            // the end value in one place.
            SendMessageW(window, PDM_CANCEL, 0, 0);
            return TRUE;
        case WM_SYSCOMMAND:
            if (wParam != SC_CLOSE) return FALSE;
            SendMessageW(window, PDM_CANCEL, 0, 0);
            return TRUE;
        case PDM_DISABLE_CANCEL:
        case PDM_ENABLE_CANCEL: {
            const bool enable = message == PDM_ENABLE_CANCEL;
            EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE,
                           MF_BYCOMMAND | (enable ? MF_ENABLED : MF_DISABLED | MF_GRAYED));
            EnableWindow(GetDlgItem(window, IDCANCEL), enable);
            return TRUE;
        }
        case PDM_DONE: EndDialog(window, static_cast<INT_PTR>(wParam)); return TRUE;
        case PDM_SET_PROGRESS: SendDlgItemMessageW(window, IDC_PROGRESS_BAR, PBM_SETPOS, wParam, 0); return TRUE;
        case PDM_SET_STATUS:
            SetDlgItemTextW(window, IDC_PROGRESS_STATUS, reinterpret_cast<const wchar_t*>(lParam));
            return TRUE;
        case PDM_CANCEL: EndDialog(window, EndValue(dialog.StopSequence(self->window_))); return TRUE;
        default: return FALSE;
    }
}

}  // namespace tarnwick::winapp
