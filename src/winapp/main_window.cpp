/*
 * Connects the main dialog's window to MainWindowLogic in both directions. Clicks and window
 * messages arrive in OnCommand and OnMessage and go on to the logic's handlers; the logic answers
 * through Win32MainWindowUi, which converts its text to wide strings and its MainControl values to
 * control ids. Both sides share the window handle, which the ui object gets only in OnInitDialog,
 * so the logic must not touch controls before then. The pickers and small dialogs are modal: the
 * logic's handler waits inside them for the user's answer.
 */
#include "winapp/main_window.h"

#include <shlobj.h>

#include <vector>

#include "platform/win32/wide.h"
#include "resource.h"
#include "winapp/small_dialogs.h"
#include "winapp/transfer.h"

namespace tarnwick::winapp {

using win32::Utf8;
using win32::Wide;

namespace {

constexpr const wchar_t* kTitle = L"Tarnwick";

// Travels to FolderPickerCallback as a bare pointer in BROWSEINFOW::lParam, so it must outlive the
// SHBrowseForFolderW call.
struct FolderPickerStart {
    std::wstring title;
    std::wstring folder;
};

// The caption and selection can be set only once the picker's window exists, which
// BFFM_INITIALIZED announces. TRUE in the selection message says that the start folder is a path
// string and not an item id list.
int CALLBACK FolderPickerCallback(HWND window, UINT message, LPARAM, LPARAM data) {
    if (message == BFFM_INITIALIZED) {
        const auto* start = reinterpret_cast<const FolderPickerStart*>(data);
        SetWindowTextW(window, start->title.c_str());
        SendMessageW(window, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(start->folder.c_str()));
    }
    return 0;
}

// "text|pattern|text|pattern||" -> the same with NULs, as OPENFILENAMEW wants it.
std::wstring FilterForOpenFileName(const std::string& filter) {
    std::wstring result = Wide(filter);
    for (wchar_t& c : result)
        if (c == L'|') c = L'\0';
    // With the string's own terminator this gives the two NULs that end the list, even for a
    // filter without the closing "||".
    result.push_back(L'\0');
    return result;
}

// There is no default case, so a compiler that warns about unhandled enumerators can point out a
// new MainControl left out here.
int ControlId(MainControl control) {
    switch (control) {
        case MainControl::CompilerFolderLabel: return IDC_COMPILER_FOLDER_LABEL;
        case MainControl::SourceFileLabel: return IDC_SOURCE_FILE_LABEL;
        case MainControl::TestFileLabel: return IDC_TEST_FILE_LABEL;
        case MainControl::SelectFileButton: return IDC_SELECT_FILE;
        case MainControl::PortText: return IDC_PORT_TEXT;
        case MainControl::AddTestCodeButton: return IDC_ADD_TEST_CODE;
        case MainControl::RunOnLoadButton: return IDC_RUN_ON_LOAD;
        case MainControl::StatusLine: return IDC_STATUS_LINE;
    }
    return 0;
}

}  // namespace

void Win32MainWindowUi::ShowMessage(const std::string& text) { MessageBoxW(hWnd_, Wide(text).c_str(), kTitle, MB_OK); }

// Having no owner, this box does not disable the main window while it is up, unlike ShowMessage's.
void Win32MainWindowUi::ShowError(const std::string& text) {
    MessageBoxW(nullptr, Wide(text).c_str(), L"ERROR", MB_OK);
}

std::optional<std::string> Win32MainWindowUi::PickFolder(const std::string& title, const std::string& startFolder) {
    FolderPickerStart start{Wide(title), Wide(startFolder)};
    BROWSEINFOW info{};
    info.hwndOwner = hWnd_;
    // The title goes on the caption (set once the picker is up); inside the picker a
    // static text would take its "&" for a mnemonic.
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    info.lpfn = &FolderPickerCallback;
    info.lParam = reinterpret_cast<LPARAM>(&start);
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    if (!chosen) return std::nullopt;
    wchar_t path[MAX_PATH * 2] = {};
    const BOOL ok = SHGetPathFromIDListEx(chosen, path, static_cast<DWORD>(std::size(path)), GPFIDL_DEFAULT);
    // The item id list belongs to the caller; freeing it before `ok` is tested covers both ways
    // out.
    CoTaskMemFree(chosen);
    if (!ok) return std::nullopt;
    std::wstring folder = path;
    // A drive root comes back as "C:\": the caller adds the separator itself.
    if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    return Utf8(folder);
}

std::optional<std::string> Win32MainWindowUi::PickFileToOpen(const FileOpenRequest& request) {
    const std::wstring filter = FilterForOpenFileName(request.filter);
    const std::wstring defaultExtension = Wide(request.defaultExtension);
    std::vector<wchar_t> file(32768, L'\0');
    const std::wstring initial = Wide(request.initialName);
    std::copy(initial.begin(), initial.end(), file.begin());
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hWnd_;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    // Used in both directions: the initial name goes in, and the chosen file's full path comes
    // back in its place.
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrDefExt = defaultExtension.c_str();
    // Only the folder has to exist: without OFN_FILEMUSTEXIST, a typed name that matches no file
    // is returned as well.
    ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    // GetOpenFileNameW moves the current folder to the chosen file's; the settings file
    // lives in the working folder, so it is put back.
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    std::wstring workFolder(size, L'\0');
    // The first call counts the terminator and the second does not: "C:\Work" gives 8, then 7, and
    // the resize drops the extra character. If the folder cannot be read, the string ends up empty
    // and nothing is put back.
    workFolder.resize(GetCurrentDirectoryW(size, workFolder.data()));
    const BOOL chosen = GetOpenFileNameW(&ofn);
    if (!workFolder.empty()) SetCurrentDirectoryW(workFolder.c_str());
    if (!chosen) return std::nullopt;
    return Utf8(file.data());
}

// True only for IDOK; the caller then reads the user's entries from the same `dialog` record it
// passed in.
bool Win32MainWindowUi::RunNameDialog(NameDialogData& dialog) { return NameDialog(hWnd_, dialog).DoModal() == IDOK; }

bool Win32MainWindowUi::RunOptionsDialog(OptionsDialogData& dialog) {
    return OptionsDialog(hWnd_, dialog).DoModal() == IDOK;
}

bool Win32MainWindowUi::RunComPortDialog(PortSetupData& dialog) {
    return ComPortDialog(hWnd_, dialog).DoModal() == IDOK;
}

void Win32MainWindowUi::ShowAbout() { AboutDialog(hWnd_).DoModal(); }

void Win32MainWindowUi::SetControlText(MainControl control, const std::string& text) {
    SetDlgItemTextW(hWnd_, ControlId(control), Wide(text).c_str());
}

void Win32MainWindowUi::EnableControl(MainControl control, bool enabled) {
    EnableWindow(GetDlgItem(hWnd_, ControlId(control)), enabled);
}

bool Win32MainWindowUi::IsChecked(MainControl control) {
    return IsDlgButtonChecked(hWnd_, ControlId(control)) == BST_CHECKED;
}

// `logic_` keeps a reference to `ui_`, so `ui_` has to stay declared before it in the class: it is
// then built first and destroyed last. No window exists yet at this point.
MainWindow::MainWindow(MainWindowServices services, Win32Transfer* transfer, SerialLog* log)
    : Dialog(IDD_TARNWICK_DIALOG, nullptr),
      transfer_(transfer),
      logic_(ui_, std::move(services)),
      hIcon_(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME))) {
    if (log) log->Begin(platform::SerialLogFolder(), kSerialLogPrefix);
}

// Covers a dialog that ended without WM_CLOSE. After a WM_CLOSE that already closed the transfer,
// the logic's own flag keeps it from being closed twice.
MainWindow::~MainWindow() { logic_.OnDialogEnded(); }

void MainWindow::DoDataExchange(bool fromControls) {
    if (fromControls) {
        logic_.addTestCode = IsChecked(IDC_ADD_TEST_CODE);
        logic_.runOnLoad = IsChecked(IDC_RUN_ON_LOAD);
    } else {
        SetChecked(IDC_ADD_TEST_CODE, logic_.addTestCode);
        SetChecked(IDC_RUN_ON_LOAD, logic_.runOnLoad);
    }
}

// The handle must reach `ui_` and the transfer first, because the logic's OnInitDialog fills
// labels and may show a message box over this window. The window is shown after that, with its
// labels set.
BOOL MainWindow::OnInitDialog() {
    ui_.Attach(hWnd_);
    if (transfer_) transfer_->SetOwner(hWnd_);
    Dialog::OnInitDialog();
    // FALSE gives this window its own copy of the system menu, so the additions affect no other
    // window.
    if (HMENU systemMenu = GetSystemMenu(hWnd_, FALSE)) {
        wchar_t about[256] = {};
        // Without the string the menu stays as it was, with no stray separator.
        if (LoadStringW(GetModuleHandleW(nullptr), IDS_ABOUTBOX, about, static_cast<int>(std::size(about))) > 0) {
            AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
            // The id needs its low four bits clear, since OnMessage masks them off before
            // comparing.
            AppendMenuW(systemMenu, MF_STRING, IDM_ABOUTBOX, about);
        }
    }
    SendMessageW(hWnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(hIcon_));
    SendMessageW(hWnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(hIcon_));
    logic_.OnInitDialog();
    ShowWindow(hWnd_, SW_SHOW);
    return TRUE;
}

bool MainWindow::OnCommand(int id, int code) {
    if (code != BN_CLICKED) return false;
    switch (id) {
        case IDC_COMPILER_FOLDER: logic_.OnCompilerFolder(); return true;
        case IDC_SOURCE_FILE: logic_.OnSourceFile(); return true;
        case IDC_MERGE_CSUB: logic_.OnMergeCsub(); return true;
        case IDC_JOIN_CSUB: logic_.OnJoinCsub(); return true;
        case IDC_CHANGE_OPTIONS: logic_.OnChangeOptions(); return true;
        case IDC_ABOUT: logic_.OnAbout(); return true;
        case IDC_SEND_DATA: logic_.OnSendData(); return true;
        case IDC_SELECT_FILE: logic_.OnSelectTestFile(); return true;
        case IDC_COM_SETUP: logic_.OnComSetup(); return true;
        case IDC_ADD_TEST_CODE: logic_.OnAddTestCode(); return true;
        // IDC_RUN_ON_LOAD ends up here too: a click on it needs no action, because the logic reads
        // the box when it sends.
        default: return false;
    }
}

// Leaving `handled` false passes the message on to the default handling, so a case sets it only
// when its own result is to stand.
INT_PTR MainWindow::OnMessage(UINT message, WPARAM wParam, LPARAM /*lParam*/, bool& handled) {
    switch (message) {
        case WM_SYSCOMMAND:
            // The low four bits of a system command are the system's own.
            if ((wParam & 0xFFF0) != IDM_ABOUTBOX) return 0;
            logic_.OnAbout();
            handled = true;
            return 0;
        case WM_PAINT:
            // Only the minimised window is painted here; otherwise BeginPaint would use up the
            // update region that the default painting needs.
            if (IsIconic(hWnd_)) {
                Paint();
                handled = true;
            }
            return 0;
        case WM_QUERYDRAGICON: handled = true; return reinterpret_cast<INT_PTR>(hIcon_);
        case WM_CLOSE:
            // Then the default handling ends the dialog as Cancel does.
            logic_.OnClose();
            return 0;
        default: return 0;
    }
}

void MainWindow::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hWnd_, &ps);
    SendMessageW(hWnd_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    GetClientRect(hWnd_, &client);
    // Centres the icon, with an odd pixel rounded up: a client area 37 wide and an icon of 32 give
    // (37 - 32 + 1) / 2 = 3.
    const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, hIcon_);
    EndPaint(hWnd_, &ps);
}

}  // namespace tarnwick::winapp
