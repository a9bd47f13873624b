/*
 * Runs a modal dialog from a fitted template and routes its messages to the hooks of a Dialog
 * object. DoModal passes `this` to the system, Proc stores it with the window at WM_INITDIALOG and
 * fetches it from there for later messages. By default values go to the controls on opening and
 * come back on OK; Cancel leaves the members as they were.
 */
#include "winapp/dialog.h"

#include "winapp/dialog_placement.h"

namespace tarnwick::winapp {

Dialog::Dialog(int templateId, HWND owner) : owner_(owner), templateId_(templateId) {}

INT_PTR Dialog::DoModal() {
    const std::vector<std::uint8_t> fitted = FittedDialogTemplate(templateId_, owner_);
    // -1 is also what DialogBoxIndirectParamW returns on failure, so callers have one value to
    // test.
    if (fitted.empty()) return -1;
    return DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(fitted.data()), owner_,
                                   &Dialog::Proc, reinterpret_cast<LPARAM>(this));
}

BOOL Dialog::OnInitDialog() {
    DoDataExchange(false);
    return TRUE;
}

void Dialog::OnOK() {
    DoDataExchange(true);
    EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

void Dialog::EndDialog(INT_PTR result) { ::EndDialog(hWnd_, result); }

std::wstring Dialog::ItemText(int id) const {
    HWND item = Item(id);
    const int n = GetWindowTextLengthW(item);
    // One character more than the length, for the NUL that GetWindowTextW writes; the resize below
    // drops it. An empty or unreadable control gives "".
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    const int got = GetWindowTextW(item, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

void Dialog::SetItemText(int id, const std::wstring& text) { SetDlgItemTextW(hWnd_, id, text.c_str()); }

bool Dialog::IsChecked(int id) const { return IsDlgButtonChecked(hWnd_, id) == BST_CHECKED; }

void Dialog::SetChecked(int id, bool checked) { CheckDlgButton(hWnd_, id, checked ? BST_CHECKED : BST_UNCHECKED); }

void Dialog::EnableItem(int id, bool enable) { EnableWindow(Item(id), enable); }

INT_PTR CALLBACK Dialog::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Dialog* self = nullptr;
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<Dialog*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        // Must be set before OnInitDialog, whose default exchange may use the item helpers, and
        // these work on hWnd_.
        self->hWnd_ = window;
        CentreOverOwner(window);
        return self->OnInitDialog();
    }
    self = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, DWLP_USER));
    // Some messages, WM_SETFONT among them, arrive before WM_INITDIALOG, while no object is stored
    // yet.
    if (!self) return FALSE;
    if (message == WM_COMMAND) {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        // The subclass sees each command first and can so replace the default handling of OK and
        // Cancel by returning true.
        if (self->OnCommand(id, code)) return TRUE;
        if (id == IDOK && code == BN_CLICKED) {
            self->OnOK();
            return TRUE;
        }
        if (id == IDCANCEL && code == BN_CLICKED) {
            self->OnCancel();
            return TRUE;
        }
        return FALSE;
    }
    bool handled = false;
    const INT_PTR result = self->OnMessage(message, wParam, lParam, handled);
    if (handled) {
        // A few messages take the dialog procedure's own return value as their result;
        // every other result goes through DWLP_MSGRESULT.
        SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
        if (message == WM_QUERYDRAGICON || (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC))
            return result;
        return TRUE;
    }
    return FALSE;
}

}  // namespace tarnwick::winapp
