// Drives Tarnwick.exe through its real windows under Wine: presses its buttons, fills
// and reads its controls and dialogs, and checks what lands on disk and on the
// clipboard. Saves a PNG of each window it meets. Exit code: the number of failed checks.
//
// driver.exe <Tarnwick.exe> <work folder, Windows> <screenshot folder, Linux>
//            [COM port CMM2-folder [slow COM port [silent COM port [unzipped Tarnwick.exe]]]]
// driver.exe --dialogs <Tarnwick.exe> <work folder> <screenshot folder> <the screen's DPI>
// The work folder holds gnu\bin\ (the toolchain stand-ins), nold\ (no linker), src\blink.c,
// src\test.bas, app\ (the tool's working folder) and zipstart\ (the unzipped tool's). With a
// COM port and the CMM2 stand-in's folder, SEND DATA goes to the stand-in behind that port;
// the slow port is cancelled from the progress dialog; the silent one never answers. The
// unzipped tool builds with the toolchain under C:\Program Files (x86) and the sources
// under C:\users\Jörg Müller\Documents (tests/wine/run.sh lays them out).
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tarnwick_version.h"
#include "wine_unix.h"

namespace {

using wine_unix::Utf8;
using wine_unix::Wide;

int g_failures = 0;
std::wstring g_work;
std::wstring g_exe;
std::string g_shots;
DWORD g_pid = 0;
HANDLE g_process = nullptr;
HWND g_main = nullptr;

void Log(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

bool Check(bool ok, const std::string& what) {
    Log(std::string(ok ? "ok   " : "FAIL ") + what);
    if (!ok) ++g_failures;
    return ok;
}

bool CheckEq(const std::wstring& got, const std::wstring& want, const std::string& what) {
    const bool ok = got == want;
    Check(ok, what + (ok ? "" : " (got \"" + Utf8(got) + "\", want \"" + Utf8(want) + "\")"));
    return ok;
}

std::wstring WindowText(HWND window) {
    wchar_t buffer[4096] = {};
    DWORD_PTR got = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, std::size(buffer), reinterpret_cast<LPARAM>(buffer), SMTO_BLOCK, 5000,
                        &got);
    return buffer;
}

std::wstring ItemText(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }

bool IsToolWindow(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid == g_pid;
}

// A visible top-level dialog of the tool with this caption (any caption when empty), other than the main window.
HWND FindDialog(const std::wstring& caption) {
    struct Search {
        const std::wstring* caption;
        HWND found = nullptr;
    } search{&caption};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            if (window == g_main || !IsWindowVisible(window) || !IsToolWindow(window)) return TRUE;
            wchar_t cls[64] = {};
            GetClassNameW(window, cls, 64);
            if (std::wstring(cls) != L"#32770") return TRUE;
            if (!s->caption->empty() && WindowText(window) != *s->caption) return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitDialog(const std::wstring& caption, int timeoutMs = 20000) {
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (HWND found = FindDialog(caption)) {
            // A dialog can be visible before its WM_INITDIALOG has filled its fields: a sent
            // message is handled only once its thread is back in the modal loop.
            DWORD_PTR ignored = 0;
            SendMessageTimeoutW(found, WM_NULL, 0, 0, SMTO_BLOCK, 60000, &ignored);
            Sleep(300);  // let it finish drawing
            return found;
        }
        Sleep(50);
    }
    Check(false, "dialog \"" + Utf8(caption) + "\" appears");
    return nullptr;
}

// The longest static text of a dialog: a message box's message.
std::wstring StaticText(HWND dialog) {
    std::wstring best;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM param) -> BOOL {
            wchar_t cls[32] = {};
            GetClassNameW(child, cls, 32);
            if (_wcsicmp(cls, L"Static") == 0) {
                const std::wstring text = WindowText(child);
                auto* best = reinterpret_cast<std::wstring*>(param);
                if (text.size() > best->size()) *best = text;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&best));
    return best;
}

void Press(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// A click on a main-window button; posted, because some open a modal dialog.
void Click(int id) { PostMessageW(GetDlgItem(g_main, id), BM_CLICK, 0, 0); }

void Sync() {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(g_main, WM_NULL, 0, 0, SMTO_BLOCK, 60000, &ignored);
}

void Shot(const std::string& name, HWND window) {
    RECT r{};
    if (window) GetWindowRect(window, &r);
    std::vector<std::string> command{"import", "-window", "root"};
    if (window)
        command.insert(command.end(), {"-crop",
                                       std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + "+" +
                                           std::to_string(r.left) + "+" + std::to_string(r.top),
                                       "+repage"});
    command.push_back(g_shots + "/" + name + ".png");
    Sleep(400);
    Check(wine_unix::Spawn(command) == 0, "screenshot " + name + ".png");
}

// Expects a message box of the tool and presses its OK.
void ExpectBox(const std::wstring& caption, const std::wstring& text, bool ownedByMain, const std::string& shot = "") {
    HWND box = WaitDialog(caption);
    if (!box) return;
    CheckEq(StaticText(box), text, "box \"" + Utf8(caption) + "\" says");
    Check((GetWindow(box, GW_OWNER) == g_main) == ownedByMain,
          std::string("box is ") + (ownedByMain ? "owned by the main window" : "without owner"));
    if (!shot.empty()) Shot(shot, box);
    Press(box, IDOK);
    Sleep(200);
}

// Whether `condition` holds within `timeoutMs`: for what another process does after a
// posted click or a typed command (a sent message can overtake a posted one).
bool Eventually(const std::function<bool()>& condition, int timeoutMs = 3000) {
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (condition()) return true;
        Sleep(50);
    }
    return condition();
}

// Waits until the tool has no dialog open in front of the main window; reports and
// closes any that comes up (an unexpected message box).
void WaitIdle(int timeoutMs, const std::string& step) {
    int strayMs = 0;
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        Sync();
        if (HWND box = FindDialog(L"")) {
            // A window that is closing may still be seen for a moment.
            if ((strayMs += 100) < 1000) {
                Sleep(100);
                continue;
            }
            wchar_t cls[64] = {};
            GetClassNameW(box, cls, 64);
            Check(false, step + ": unexpected window \"" + Utf8(WindowText(box)) + "\" (" + Utf8(cls) +
                             "): " + Utf8(StaticText(box)));
            Press(box, IDOK);
            strayMs = 0;
        } else if (IsWindowEnabled(g_main)) {
            // The Sync above may have been handled before a posted click closed the last
            // dialog; what the click started (a build, a save) runs on the window's thread
            // right after, so a Sync sent now returns only once that is done.
            Sync();
            if (!FindDialog(L"") && IsWindowEnabled(g_main)) return;
        }
        Sleep(100);
    }
    Check(false, step + ": the main window is back within " + std::to_string(timeoutMs / 1000) + " s");
}

std::string ReadFile(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::wstring SettingsPath() { return g_work + L"\\app\\KVELLConfig.txt"; }

std::string SettingsLine(int index) {
    const std::vector<std::string> lines = Lines(ReadFile(SettingsPath()));
    return index < static_cast<int>(lines.size()) ? lines[index] : "<missing>";
}

void CheckSettingsLine(int index, const std::string& want, const std::string& what) {
    const std::string got = SettingsLine(index);
    Check(got == want, "settings line " + std::to_string(index + 1) + " " + what +
                           (got == want ? "" : " (got \"" + got + "\", want \"" + want + "\")"));
}

// The clipboard as X sees it. Wine hands text to X with LF line ends, so the
// comparison is made on that form.
std::string Clipboard() {
    const std::string unixFile = wine_unix::UnixPath(g_work + L"\\clipboard.txt");
    wine_unix::Spawn({"sh", "-c", "xclip -o -selection clipboard > \"$1\"", "sh", unixFile});
    return ReadFile(g_work + L"\\clipboard.txt");
}

std::string WithLf(std::string text) {
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
}

// Starts the tool in `folder` (where it keeps its settings file); does not wait for its window.
bool Launch(const std::wstring& exe, const std::wstring& folder) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring line = L"\"" + exe + L"\"";
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi))
        return Check(false, "Tarnwick.exe starts");
    CloseHandle(pi.hThread);
    g_process = pi.hProcess;
    g_pid = pi.dwProcessId;
    g_main = nullptr;
    return true;
}

bool WaitMainWindow() {
    for (int waited = 0; waited < 30000 && !g_main; waited += 100) {
        HWND found = FindWindowW(L"#32770", L"ARM - Tarnwick");
        if (found && IsToolWindow(found) && IsWindowVisible(found))
            g_main = found;
        else
            Sleep(100);
    }
    Sleep(500);
    return Check(g_main != nullptr, "main window \"ARM - Tarnwick\" appears");
}

bool StartTool(const std::wstring& exe) { return Launch(exe, g_work + L"\\app") && WaitMainWindow(); }

bool WaitToolEnded(const std::string& how) {
    const bool ended = WaitForSingleObject(g_process, 20000) == WAIT_OBJECT_0;
    Check(ended, "the tool ends after " + how);
    CloseHandle(g_process);
    g_process = nullptr;
    return ended;
}

// The text of the folder picker's selected tree item; its TVITEM and text buffer live in
// the tool's process.
std::wstring SelectedTreeItemText(HWND picker, HANDLE process) {
    HWND tree = FindWindowExW(picker, nullptr, L"SysTreeView32", nullptr);
    if (!tree) return L"";
    const auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!item) return L"";
    constexpr int kChars = 260;
    auto* remote = static_cast<std::uint8_t*>(
        VirtualAllocEx(process, nullptr, sizeof(TVITEMW) + kChars * sizeof(wchar_t), MEM_COMMIT, PAGE_READWRITE));
    if (!remote) return L"";
    TVITEMW query{};
    query.mask = TVIF_TEXT;
    query.hItem = item;
    query.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(TVITEMW));
    query.cchTextMax = kChars;
    WriteProcessMemory(process, remote, &query, sizeof query, nullptr);
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote), SMTO_BLOCK, 5000, &ignored);
    wchar_t text[kChars] = {};
    ReadProcessMemory(process, remote + sizeof(TVITEMW), text, sizeof text - sizeof(wchar_t), nullptr);
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    return text;
}

// The folder picker runs in the tool's process: its selection is set with a path
// string placed in that process.
void ChooseFolder(const std::wstring& folder, bool shot) {
    HWND picker = WaitDialog(L"Select Compliler & Linker Folder");
    if (!picker) return;
    if (shot) Shot("folder-picker", picker);
    if (!folder.empty()) {
        HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE | PROCESS_VM_READ, FALSE, g_pid);
        const SIZE_T size = (folder.size() + 1) * sizeof(wchar_t);
        void* remote = VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
        WriteProcessMemory(process, remote, folder.c_str(), size, nullptr);
        // Wine's picker sometimes stops expanding its tree part of the way down: asked
        // again, it goes on from there. The selected item's name tells when it arrived.
        const std::wstring last = folder.substr(folder.find_last_of(L'\\') + 1);
        for (int attempt = 0; attempt < 5; ++attempt) {
            DWORD_PTR ignored = 0;
            SendMessageTimeoutW(picker, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(remote), SMTO_BLOCK, 10000,
                                &ignored);
            Sleep(300);
            if (SelectedTreeItemText(picker, process) == last) break;
        }
        Press(picker, IDOK);
        Sleep(300);
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
        CloseHandle(process);
    } else {
        Press(picker, IDOK);
    }
}

void ChooseFile(const std::wstring& path, const std::string& shot) {
    HWND dialog = WaitDialog(L"Open");
    if (!dialog) return;
    if (!shot.empty()) Shot(shot, dialog);
    // The file name box of the common file dialog (cmb13, or edt1 in older layouts).
    if (GetDlgItem(dialog, 0x47c))
        SetDlgItemTextW(dialog, 0x47c, path.c_str());
    else
        SetDlgItemTextW(dialog, 0x480, path.c_str());
    Press(dialog, IDOK);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---------------------------------------------------------------------------------

void FirstStart() {
    Log("# first start, no settings file");
    CheckEq(ItemText(g_main, 1002), L"", "1002 empty");
    CheckEq(ItemText(g_main, 1003), L"", "1003 empty");
    CheckEq(ItemText(g_main, 1006), L"", "1006 empty");
    CheckEq(ItemText(g_main, 1015), L"CURRENT: COM3, 115200,8,N,1", "port line");
    Check(!IsWindowEnabled(GetDlgItem(g_main, 1017)), "RUN ON LOAD disabled");
    Check(SendMessageW(GetDlgItem(g_main, 1016), BM_GETCHECK, 0, 0) == BST_UNCHECKED, "ADD TEST CODE unchecked");
    Check(!Exists(SettingsPath()), "no settings file written at start");
    Shot("main-window", g_main);
}

void AboutBoxes() {
    Log("# About button and system menu");
    Click(1008);
    HWND about = WaitDialog(L"About Tarnwick");
    if (about) {
        Shot("about", about);
        std::wstring texts;
        EnumChildWindows(
            about,
            [](HWND child, LPARAM p) -> BOOL {
                const std::wstring text = WindowText(child);
                // The icon control's text is the icon's resource ordinal (0xFFFF, 128).
                if (text.empty() || text[0] != 0xFFFF) *reinterpret_cast<std::wstring*>(p) += text + L"|";
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&texts));
        CheckEq(texts,
                L"Tarnwick, Version " + Wide(TARNWICK_VERSION_STRING) +
                    L"|Aug 2020   |For the creation of CSUBs for ARM7 CMM2|OK|",
                "About box texts");
        Press(about, IDOK);
    }
    WaitIdle(5000, "About");
    // The item appended to the system menu, with low bits set (they are the system's own).
    PostMessageW(g_main, WM_SYSCOMMAND, 0x0010 | 0x3, 0);
    if (HWND again = WaitDialog(L"About Tarnwick")) Press(again, IDOK);
    WaitIdle(5000, "system menu About");
}

void TestCodeWithoutFile() {
    Log("# ADD TEST CODE without a test file");
    Click(1016);
    ExpectBox(L"Tarnwick", L"Test File Path Must be set first!", true, "message-box");
    WaitIdle(5000, "ADD TEST CODE");
    Check(SendMessageW(GetDlgItem(g_main, 1016), BM_GETCHECK, 0, 0) == BST_CHECKED, "ADD TEST CODE stays checked");
    Check(!IsWindowEnabled(GetDlgItem(g_main, 1017)), "RUN ON LOAD stays disabled");
    Click(1016);
    WaitIdle(5000, "ADD TEST CODE off");
    Check(Eventually([] { return SendMessageW(GetDlgItem(g_main, 1016), BM_GETCHECK, 0, 0) == BST_UNCHECKED; }),
          "ADD TEST CODE unchecked again");
    Check(!IsWindowEnabled(GetDlgItem(g_main, 1017)), "RUN ON LOAD still disabled");
}

void CompilerFolder() {
    Log("# COMPLILER FOLDER");
    // The picker opens at C:\, which holds no toolchain.
    Click(1000);
    ChooseFolder(L"", true);
    ExpectBox(L"Tarnwick", L"arm-none-eabi-gcc.exe IS NOT IN THAT FOLDER!!", true);
    WaitIdle(5000, "folder C:\\");
    // A folder with the compiler and the linker script but no linker.
    Click(1000);
    ChooseFolder(g_work + L"\\nold", false);
    ExpectBox(L"Tarnwick", L"arm-none-eabi-ld.exe IS NOT IN THAT FOLDER!!", true);
    WaitIdle(5000, "folder without ld");
    CheckEq(ItemText(g_main, 1002), L"", "1002 keeps the previous folder");
    Check(!Exists(SettingsPath()), "no settings file after a refused folder");
    Click(1000);
    ChooseFolder(g_work + L"\\gnu\\bin", false);
    WaitIdle(5000, "toolchain folder");
    CheckEq(ItemText(g_main, 1002), g_work + L"\\gnu\\bin\\", "1002 shows the toolchain folder");
    CheckSettingsLine(0, Utf8(g_work) + "\\gnu\\bin\\", "toolchain folder");
}

void SourceAndTestFile() {
    Log("# SOURCE FILE and SELECT FILE");
    Click(1001);
    ChooseFile(g_work + L"\\src\\blink.c", "source-file-dialog");
    WaitIdle(5000, "source file");
    CheckEq(ItemText(g_main, 1003), g_work + L"\\src\\blink.c", "1003 shows the C file");
    CheckSettingsLine(1, Utf8(g_work) + "\\src\\blink.c", "source file");
    CheckSettingsLine(2, "blink", "source name");
    CheckSettingsLine(3, Utf8(g_work) + "\\src\\", "source folder");

    Click(1010);
    ChooseFile(g_work + L"\\src\\test.bas", "");
    WaitIdle(5000, "test file");
    CheckEq(ItemText(g_main, 1006), g_work + L"\\src\\test.bas", "1006 shows the test file");
    CheckSettingsLine(9, Utf8(g_work) + "\\src\\test.bas", "test file");

    Click(1016);
    WaitIdle(5000, "ADD TEST CODE with a test file");
    Check(IsWindowEnabled(GetDlgItem(g_main, 1017)), "RUN ON LOAD enabled");
    SendMessageW(GetDlgItem(g_main, 1017), BM_CLICK, 0, 0);
    Check(SendMessageW(GetDlgItem(g_main, 1017), BM_GETCHECK, 0, 0) == BST_CHECKED, "RUN ON LOAD checked");
}

void ChangeOptions(const std::string& defaultCompiler, const std::string& defaultLinker) {
    Log("# CHANGE OPTIONS");
    Click(1007);
    HWND dialog = WaitDialog(L"COMPILER & LINKER OPTIONS");
    if (!dialog) return;
    Shot("options", dialog);
    CheckEq(ItemText(dialog, 1005), Wide(defaultCompiler), "compiler options shown");
    CheckEq(ItemText(dialog, 1007), Wide(defaultLinker), "linker options shown");
    SetDlgItemTextW(dialog, 1005, L"-O2 changed");
    SetDlgItemTextW(dialog, 1007, L"changed too");
    Press(dialog, 1006);
    Sleep(200);
    CheckEq(ItemText(dialog, 1005), Wide(defaultCompiler), "DEFAULT puts the compiler default back");
    CheckEq(ItemText(dialog, 1007), L"changed too", "and leaves the linker field");
    Press(dialog, IDCANCEL);
    WaitIdle(5000, "options Cancel");
    CheckSettingsLine(5, defaultCompiler, "compiler options kept after Cancel");

    Click(1007);
    dialog = WaitDialog(L"COMPILER & LINKER OPTIONS");
    if (!dialog) return;
    SetDlgItemTextW(dialog, 1005, Wide(defaultCompiler + " -DFROM_WINE=1").c_str());
    Press(dialog, 1008);
    Press(dialog, IDOK);
    WaitIdle(5000, "options OK");
    CheckSettingsLine(5, defaultCompiler + " -DFROM_WINE=1", "compiler options after OK");
    CheckSettingsLine(6, defaultLinker, "linker options after OK");
}

std::wstring ListText(HWND dialog, int id, int row) {
    const LRESULT length = SendDlgItemMessageW(dialog, id, LB_GETTEXTLEN, row, 0);
    if (length == LB_ERR) return L"";
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendDlgItemMessageW(dialog, id, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// The row of the port list that lists `port` (its text up to the mark), or -1.
int PortRow(HWND dialog, const std::wstring& port) {
    const int rows = static_cast<int>(SendDlgItemMessageW(dialog, 1010, LB_GETCOUNT, 0, 0));
    for (int row = 0; row < rows; ++row) {
        const std::wstring text = ListText(dialog, 1010, row);
        if (text.substr(0, text.find(L' ')) == port) return row;
    }
    return -1;
}

void ComSetup(const std::wstring& port) {
    Log("# COM SETUP");
    Click(1012);
    HWND dialog = WaitDialog(L"COM PORT SETUP");
    if (!dialog) return;
    Check(SendDlgItemMessageW(dialog, 1010, LB_GETCOUNT, 0, 0) == 64, "64 ports listed");
    Check(SendDlgItemMessageW(dialog, 1011, LB_GETCOUNT, 0, 0) == 7, "7 baud rates listed");
    // Which ports Wine reports depends on its devices (a pty behind COM7 is not among
    // them): whatever it reports comes first, marked.
    const auto marked = [dialog](int row) {
        const std::wstring text = ListText(dialog, 1010, row);
        return text.size() > 9 && text.substr(text.size() - 9) == L"  (found)";
    };
    int markedRows = 0;
    while (markedRows < 64 && marked(markedRows)) ++markedRows;
    bool restUnmarked = true;
    for (int row = markedRows; row < 64; ++row) restUnmarked = restUnmarked && !marked(row);
    Check(restUnmarked, "the ports the system has come first, marked (" + std::to_string(markedRows) + ")");
    Check(SendDlgItemMessageW(dialog, 1010, LB_GETCURSEL, 0, 0) == PortRow(dialog, L"COM3"), "COM3 preselected");
    Check(SendDlgItemMessageW(dialog, 1011, LB_GETCURSEL, 0, 0) == 4, "115200 preselected");
    Shot("com-port-setup", dialog);
    const int index = PortRow(dialog, port);
    SendDlgItemMessageW(dialog, 1010, LB_SETCURSEL, index, 0);
    SendDlgItemMessageW(dialog, 1011, LB_SETCURSEL, 0, 0);
    Press(dialog, IDCANCEL);
    WaitIdle(5000, "COM SETUP Cancel");
    CheckEq(ItemText(g_main, 1015), L"CURRENT: COM3, 115200,8,N,1", "port line unchanged after Cancel");

    Click(1012);
    dialog = WaitDialog(L"COM PORT SETUP");
    if (!dialog) return;
    SendDlgItemMessageW(dialog, 1010, LB_SETCURSEL, index, 0);
    Press(dialog, IDOK);
    WaitIdle(5000, "COM SETUP OK");
    CheckEq(ItemText(g_main, 1015), L"CURRENT: " + port + L", 115200,8,N,1", "port line after OK");
    CheckSettingsLine(7, "115200", "baud rate");
    CheckSettingsLine(8, Utf8(port), "port");
}

void MergeAndJoin() {
    Log("# MERGE CSUB, end to end");
    const std::wstring bas = g_work + L"\\src\\blink_CSub.bas";
    DeleteFileW(bas.c_str());
    Click(1004);
    HWND name = WaitDialog(L"MERGE CSUB NAME");
    if (!name) return;
    CheckEq(ItemText(name, 1004), L"", "name field shows the current (empty) name");
    SetDlgItemTextW(name, 1004, L"BLINKY");
    Shot("merge-csub-name", name);
    Press(name, IDOK);
    WaitIdle(90000, "MERGE CSUB");
    Shot("main-window-in-use", g_main);
    CheckSettingsLine(4, "BLINKY", "CSUB name");
    const std::string script = ReadFile(g_work + L"\\gnu\\Pellvan.bat");
    Check(Contains(script, "bin\\arm-none-eabi-gcc -c ") &&
              Contains(script, "\"" + Utf8(g_work) + "\\src\\blink.c\" -o \"" + Utf8(g_work) + "\\src\\blink.o\""),
          "Pellvan.bat compiles the C file");
    Check(Contains(script, "bin\\arm-none-eabi-ld --emit-relocs -n -T arm-gcc-link.ld -o \"" + Utf8(g_work) +
                               "\\src\\blink.elf\""),
          "Pellvan.bat links the ELF file");
    const std::string merged = ReadFile(bas);
    Check(Contains(merged, "CSUB BLINKY\r\n") && Contains(merged, "END CSUB"), "blink_CSub.bas holds CSUB BLINKY");
    Check(!merged.empty() && WithLf(Clipboard()) == WithLf(merged), "the clipboard holds the file's text");

    Log("# JOIN CSUB, end to end");
    DeleteFileW(bas.c_str());
    Click(1005);
    Sleep(1000);
    Check(!FindDialog(L"MERGE CSUB NAME"), "JOIN asks for no name");
    WaitIdle(90000, "JOIN CSUB");
    const std::string joined = ReadFile(bas);
    Check(Contains(joined, "CSUB twice") && Contains(joined, "CSUB thrice") && !Contains(joined, "CSUB main"),
          "blink_CSub.bas holds one CSUB per function, main left out");
    Check(!joined.empty() && WithLf(Clipboard()) == WithLf(joined), "the clipboard holds the joined text");
}

// What the command line refuses, the tool refuses with the same words: a table of
// pointers found from the link's relocations. The boxes' texts go to table-boxes.txt for
// run.sh, which holds them against tarnwick-cli.exe's own errors for the same file.
void RefusedLikeTheCommandLine() {
    Log("# MERGE of a table of pointers: refused, nothing written");
    Click(1001);
    ChooseFile(g_work + L"\\src\\table.c", "");
    WaitIdle(5000, "table.c as the source");
    const std::wstring bas = g_work + L"\\src\\table_CSub.bas";
    DeleteFileW(bas.c_str());
    Click(1004);
    HWND name = WaitDialog(L"MERGE CSUB NAME");
    if (!name) return;
    SetDlgItemTextW(name, 1004, L"TABLE");
    Press(name, IDOK);
    std::string said;
    for (int boxes = 0; boxes < 4; ++boxes) {
        // The first box comes after the build; once none comes within 3 s, all have been shown.
        HWND box = nullptr;
        for (int waited = 0; waited < (boxes == 0 ? 90000 : 3000) && !(box = FindDialog(L"ERROR")); waited += 50)
            Sleep(50);
        if (!box) break;
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(box, WM_NULL, 0, 0, SMTO_BLOCK, 60000, &ignored);  // its text is set
        said += Utf8(StaticText(box)) + "\n";
        Press(box, IDOK);
        Sleep(200);
    }
    WaitIdle(30000, "the refused MERGE");
    std::ofstream(std::wstring(g_work + L"\\table-boxes.txt").c_str(), std::ios::binary) << said;
    Check(Contains(said, "operations is a table of pointers: it holds absolute addresses fixed at link time"),
          "the refusal names the table of pointers (" + said + ")");
    Check(!Exists(bas), "no table_CSub.bas is written");
    Click(1001);
    ChooseFile(g_work + L"\\src\\blink.c", "");
    WaitIdle(5000, "blink.c as the source again");
}

bool ReadLinesOf(const std::wstring& path, std::vector<std::string>& lines) {
    if (!Exists(path)) return false;
    lines.clear();
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return true;
}

// SEND DATA to the CMM2 stand-in behind the COM port; `cmm2` is its working folder.
void SendData(const std::wstring& cmm2) {
    Log("# SEND DATA with ADD TEST CODE and RUN ON LOAD");
    Check(SendMessageW(GetDlgItem(g_main, 1016), BM_GETCHECK, 0, 0) == BST_CHECKED &&
              SendMessageW(GetDlgItem(g_main, 1017), BM_GETCHECK, 0, 0) == BST_CHECKED,
          "ADD TEST CODE and RUN ON LOAD are checked");
    // The progress dialog itself is looked at over the slow line of CancelSend: here
    // the transfer may end before anyone could look at it, or may not have begun yet
    // when the window is first seen idle; so the wait is for the file on the CMM2's side.
    Click(1009);
    // Each file goes in whole blocks of its own, the last one filled with zero bytes.
    const auto blocks = [](std::string bytes) {
        bytes.resize((bytes.size() + 127) / 128 * 128, '\0');
        return bytes;
    };
    const std::string sent =
        blocks(ReadFile(g_work + L"\\src\\test.bas")) + blocks(ReadFile(g_work + L"\\src\\blink_CSub.bas"));
    std::string received;
    Eventually([&] { return (received = ReadFile(cmm2 + L"\\blink_CSub.bas")) == sent; }, 120000);
    Eventually([] { return !FindDialog(L"Sending File, Please wait...."); }, 30000);
    WaitIdle(120000, "SEND DATA");
    Check(sent.size() > 256 && received == sent,
          "the CMM2 got the test program, then the CSUB file (" + std::to_string(received.size()) + " bytes)");
    // The stand-in logs each command once it has read it: RUN may still be on its way.
    const auto has = [&](const std::string& prefix) {
        return Eventually([&] {
            std::vector<std::string> events;
            ReadLinesOf(cmm2 + L"\\events.log", events);
            for (const std::string& e : events)
                if (e.rfind(prefix, 0) == 0) return true;
            return false;
        });
    };
    Check(has("cmd XMODEM RECEIVE \"blink_CSub.bas\""), "XMODEM RECEIVE was typed");
    Check(has("receiver cmm2 blink_CSub.bas ok"), "the XMODEM transfer completed");
    Check(has("ran blink_CSub.bas"), "RUN ON LOAD typed the RUN command");
}

// The diagnostic log of a run that has ended: header, hyphens, two empty lines, footer, hyphens.
void CheckLog() {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(L"C:\\Temp\\SerialIO*.dmp", &found);
    if (!Check(search != INVALID_HANDLE_VALUE, "a log file in C:\\Temp")) return;
    FindClose(search);
    std::vector<std::string> lines;
    ReadLinesOf(std::wstring(L"C:\\Temp\\") + found.cFileName, lines);
    const std::string hyphens(102, '-');
    Check(lines.size() == 6 && lines[0].rfind("Starting log on computer: ", 0) == 0 && lines[1] == hyphens + "\r" &&
              lines[2] == "\r" && lines[3] == "\r" && lines[4].rfind("Logging Ended :  at ", 0) == 0 &&
              lines[5] == hyphens + "\r",
          "the log " + Utf8(found.cFileName) + " has its header and footer");
}

// SEND DATA over a slow line (a pacing relay in front of a second CMM2 stand-in),
// cancelled from the progress dialog while the blocks are on their way.
// COM SETUP: `port` chosen, 115200 kept.
void ChoosePort(const std::wstring& port) {
    Click(1012);
    if (HWND setup = WaitDialog(L"COM PORT SETUP")) {
        SendDlgItemMessageW(setup, 1010, LB_SETCURSEL, PortRow(setup, port), 0);
        Press(setup, IDOK);
    }
    WaitIdle(5000, "COM SETUP");
    CheckEq(ItemText(g_main, 1015), L"CURRENT: " + port + L", 115200,8,N,1", "port line shows " + Utf8(port));
}

void CancelSend(const std::wstring& port) {
    Log("# SEND DATA cancelled in the progress dialog");
    if (!StartTool(g_exe)) return;
    ChoosePort(port);
    Click(1009);
    HWND progress = WaitDialog(L"Sending File, Please wait....", 30000);
    if (!progress) return;
    Check(GetDlgItem(progress, 1018) && GetDlgItem(progress, 1026) && GetDlgItem(progress, 2),
          "progress dialog has its bar, status line and Cancel");
    Shot("progress", progress);
    Check(IsWindowEnabled(GetDlgItem(progress, 2)) != 0, "Cancel is enabled while sending");
    // Block 1 acknowledged: the status line names the next block, as the tool always did.
    std::wstring status;
    const bool sending =
        Eventually([&] { return (status = ItemText(progress, 1026)).rfind(L"Sending.Packet ", 0) == 0; }, 10000);
    Check(sending, "the status line reads \"" + Utf8(status) + "\"");
    Press(progress, 2);
    ExpectBox(L"Tarnwick", L"User cancelled the Send !!", true);
    WaitIdle(10000, "cancelled send");
    PostMessageW(g_main, WM_CLOSE, 0, 0);
    WaitToolEnded("a cancelled send and its close box");
}

// SEND DATA to a board that never answers: the seconds of waking it do not freeze the
// window (it answers messages, disabled as under a modal dialog), and the box comes.
void SilentBoard(const std::wstring& port) {
    Log("# SEND DATA to a board that does not answer");
    if (!StartTool(g_exe)) return;
    ChoosePort(port);
    Click(1009);
    Check(Eventually([] { return !IsWindowEnabled(g_main); }), "the main window is disabled while the board is woken");
    DWORD_PTR ignored = 0;
    Check(SendMessageTimeoutW(g_main, WM_NULL, 0, 0, SMTO_BLOCK, 300, &ignored) != 0,
          "the main window answers while the board is woken");
    ExpectBox(L"Tarnwick",
              L"IS CMM2 OPTION CONSOLE BOTH SET?\n or OPTION CONSOLE SERIAL SET?\nas CMM2 NOT Reponding\nPLEASE SET "
              L"OPTION CONSOLE BOTH",
              true);
    WaitIdle(5000, "unanswered SEND DATA");
    Check(IsWindowEnabled(g_main) != 0, "the main window is enabled again");
    PostMessageW(g_main, WM_CLOSE, 0, 0);
    WaitToolEnded("an unanswered send");
}

RECT WorkAreaOf(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info);
    return info.rcWork;
}

// Whether `window` lies inside the work area, and (with an owner) is centred over it.
void CheckPlaced(HWND window, HWND owner, const std::string& what) {
    RECT r{}, o{};
    GetWindowRect(window, &r);
    const RECT area = WorkAreaOf(window);
    const std::string size = std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + " at " +
                             std::to_string(r.left) + "," + std::to_string(r.top);
    Check(r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom,
          what + " fits the screen's work area (" + size + ")");
    if (!owner) return;
    GetWindowRect(owner, &o);
    const bool centred = std::abs((r.left + r.right) - (o.left + o.right)) <= 4 &&
                         std::abs((r.top + r.bottom) - (o.top + o.bottom)) <= 4;
    Check(centred, what + " is centred over the main window (" + size + ")");
}

// Every dialog of the tool, opened over the main window: inside the screen and centred.
// Run at 96 DPI and again at 144 DPI on a 1024x768 screen.
void DialogsFitTheScreen(const std::string& dpi) {
    Log("# the dialogs at " + dpi + " DPI on a 1024x768 screen");
    HDC screen = GetDC(nullptr);
    const int screenDpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    Check(std::to_string(screenDpi) == dpi, "the screen is at " + dpi + " DPI (" + std::to_string(screenDpi) + ")");
    if (!StartTool(g_exe)) return;
    CheckPlaced(g_main, nullptr, "the main window");
    Shot("main-" + dpi + "dpi", g_main);
    const struct {
        int button;
        const wchar_t* caption;
    } dialogs[] = {{1008, L"About Tarnwick"},
                   {1007, L"COMPILER & LINKER OPTIONS"},
                   {1012, L"COM PORT SETUP"},
                   {1004, L"MERGE CSUB NAME"}};
    for (const auto& d : dialogs) {
        Click(d.button);
        HWND dialog = WaitDialog(d.caption);
        if (!dialog) continue;
        CheckPlaced(dialog, g_main, "\"" + Utf8(d.caption) + "\"");
        if (d.button == 1007) Shot("options-" + dpi + "dpi", dialog);
        Press(dialog, IDCANCEL);
        WaitIdle(5000, Utf8(d.caption));
    }
    PostMessageW(g_main, WM_CLOSE, 0, 0);
    WaitToolEnded("the dialogs at " + dpi + " DPI");
}

// A source name holding a double quote (from an edited settings file: Windows file names
// cannot hold one) is refused with a box before anything is typed at the CMM2's console.
void QuoteInName(const std::wstring& port, const std::wstring& cmm2) {
    Log("# SEND DATA refuses a name that cannot go between quotes");
    const std::string saved = ReadFile(SettingsPath());
    std::vector<std::string> lines = Lines(saved);
    if (!Check(lines.size() == 10, "the settings file has its ten lines")) return;
    lines[2] = "a\"b";
    lines[8] = Utf8(port);
    {
        std::ofstream out(SettingsPath().c_str(), std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines) out << line << "\r\n";
    }
    const std::string eventsBefore = ReadFile(cmm2 + L"\\events.log");
    if (StartTool(g_exe)) {
        Click(1009);
        ExpectBox(L"Tarnwick", L"Cannot send a\"b_CSub.bas: a CMM2 file name cannot hold a double quote (\")", true);
        WaitIdle(5000, "refused SEND DATA");
        Sleep(500);
        Check(ReadFile(cmm2 + L"\\events.log") == eventsBefore, "nothing was typed at the CMM2's console");
        PostMessageW(g_main, WM_CLOSE, 0, 0);
        WaitToolEnded("a refused send");
    }
    std::ofstream restore(SettingsPath().c_str(), std::ios::binary | std::ios::trunc);
    restore << saved;
}

// The bytes the console's code page (cmd.exe's, for batch files) gives `text`.
std::string InConsoleCodePage(const std::wstring& text) {
    const int n =
        WideCharToMultiByte(CP_OEMCP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_OEMCP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring TempFolder() {
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    std::wstring result(folder, n);
    if (!result.empty() && result.back() != L'\\') result.push_back(L'\\');
    return result;
}

// Clicks MERGE CSUB and answers the name prompt: OK with `name`, or Cancel when it is empty.
void MergeNamed(const std::wstring& name) {
    Click(1004);
    HWND prompt = WaitDialog(L"MERGE CSUB NAME");
    if (!prompt) return;
    if (name.empty()) {
        Press(prompt, IDCANCEL);
        return;
    }
    SetDlgItemTextW(prompt, 1004, name.c_str());
    Press(prompt, IDOK);
}

// After a click that builds: waits for the build and its boxes; true when none came.
bool BuiltWithoutBox(const std::string& step) {
    Sleep(1000);  // the click is posted: the window may look idle before it arrives
    bool quiet = true;
    for (int waited = 0; waited < 90000; waited += 200) {
        for (const wchar_t* caption : {L"ERROR", L"Tarnwick"}) {
            if (HWND box = FindDialog(caption)) {
                Check(false, step + ": no box after the build: \"" + Utf8(StaticText(box)) + "\"");
                Press(box, IDOK);
                quiet = false;
            }
        }
        if (!FindDialog(L"") && IsWindowEnabled(g_main)) {
            Sync();
            if (!FindDialog(L"")) return quiet;
        }
        Sleep(200);
    }
    return Check(false, step + ": the build ends within 90 s");
}

// The package as a Windows user installs it: the zip unpacked into C:\Program Files\Tarnwick,
// started from a folder of the user's own (it keeps its settings there), Arm's toolchain
// where its installer puts it (its folders take no batch file, and hold no linker script),
// sources in a folder with spaces and umlauts and in a Japanese one.
void InstalledFromTheZip(const std::wstring& exe, const std::wstring& port, const std::wstring& cmm2) {
    Log("# the unzipped program, the toolchain under C:\\Program Files (x86)");
    const std::wstring start = g_work + L"\\zipstart";
    const std::wstring settings = start + L"\\KVELLConfig.txt";
    // A damaged settings file: reported at start, the built-in choices used, the file kept.
    const std::string junk = "\x01\x02\xff\xfe binary\r\n\x7f\x80\r\n\x00\x00\x00\r\n";
    {
        std::ofstream out(settings.c_str(), std::ios::binary | std::ios::trunc);
        out.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    if (!Launch(exe, start)) return;
    if (HWND box = WaitDialog(L"Tarnwick")) {
        const std::string text = Utf8(StaticText(box));
        Check(Contains(text, Utf8(settings) + " line ") &&
                  Contains(text,
                           "The built-in choices are used instead; the file is left as it is until you change "
                           "a choice."),
              "a damaged settings file is reported at start: \"" + text + "\"");
        Press(box, IDOK);
    }
    if (!WaitMainWindow()) return;
    CheckEq(ItemText(g_main, 1003), L"", "no half-read source is shown");
    Check(ReadFile(settings) == junk, "the damaged file is left as it was");

    const std::wstring toolchain = L"C:\\Program Files (x86)\\GNU Arm Embedded Toolchain\\10 2021.10\\bin";
    Click(1000);
    ChooseFolder(toolchain, false);
    WaitIdle(5000, "the toolchain folder");
    Check(!FindDialog(L"Tarnwick"), "the toolchain folder is taken: the program's own linker script serves");
    CheckEq(ItemText(g_main, 1002), toolchain + L"\\", "1002 shows the toolchain folder");

    const std::wstring documents = L"C:\\users\\J\u00f6rg M\u00fcller\\Documents\\";
    const std::wstring mine = documents + L"My CSUBs\\";
    Click(1001);
    ChooseFile(mine + L"blink test.c", "");
    WaitIdle(5000, "source file");
    const std::wstring bas = mine + L"blink test_CSub.bas";
    DeleteFileW(bas.c_str());
    const std::wstring script = TempFolder() + L"Pellvan.bat";
    DeleteFileW(script.c_str());

    Log("# Cancel on the name prompt");
    MergeNamed(L"");
    WaitIdle(5000, "a cancelled name prompt");
    Sleep(1000);
    Check(!Exists(script) && !Exists(bas), "Cancel on the name prompt builds nothing");

    Log("# MERGE, JOIN and SEND DATA");
    MergeNamed(L"BLINKY");
    if (BuiltWithoutBox("MERGE"))
        Check(Contains(ReadFile(bas), "CSUB BLINKY"), "MERGE writes the CSUB beside the source");
    const std::string batch = ReadFile(script);
    Check(Contains(batch, "arm-none-eabi-ld --emit-relocs -L \"C:\\Program Files\\Tarnwick\""),
          "the batch file in the temporary folder links with the program's own linker script");
    Check(Contains(batch, InConsoleCodePage(mine)), "the batch file names the folder in the console's code page");
    Click(1005);
    if (BuiltWithoutBox("JOIN")) Check(Contains(ReadFile(bas), "CSUB twice"), "JOIN writes the CSUBs");
    Check(Contains(Utf8(ItemText(g_main, 1027)), "Wrote "), "the status line tells what was written");

    ChoosePort(port);
    const std::string eventsBefore = ReadFile(cmm2 + L"\\events.log");
    Click(1009);
    Check(Eventually(
              [&] {
                  return Contains(ReadFile(cmm2 + L"\\events.log").substr(eventsBefore.size()),
                                  "receiver cmm2 blink test_CSub.bas ok");
              },
              30000),
          "SEND DATA delivers blink test_CSub.bas");
    Eventually([] { return !FindDialog(L"Sending File, Please wait...."); }, 30000);
    WaitIdle(30000, "SEND DATA");
    Check(Contains(Utf8(ItemText(g_main, 1027)), "Sent blink test_CSub.bas to " + Utf8(port)),
          "the status line tells what was sent");

    Log("# a source under a Japanese folder name");
    const std::wstring japanese = documents + L"\u30c6\u30b9\u30c8\\";
    Click(1001);
    ChooseFile(japanese + L"blink.c", "");
    WaitIdle(5000, "source file");
    DeleteFileW((japanese + L"blink_CSub.bas").c_str());
    Click(1005);
    if (BuiltWithoutBox("JOIN under a Japanese folder"))
        Check(Contains(ReadFile(japanese + L"blink_CSub.bas"), "CSUB twice"), "JOIN writes the CSUBs there too");

    Log("# a compile error");
    Click(1001);
    ChooseFile(mine + L"broken.c", "");
    WaitIdle(5000, "source file");
    MergeNamed(L"BROKEN");
    ExpectBox(L"Tarnwick", L"the build failed: see its console window; no CSUB was written", true);
    WaitIdle(10000, "a failed build");
    Check(!Exists(mine + L"broken_CSub.bas"), "no CSUB file for a source that does not compile");
    Check(ReadFile(settings) != junk, "a changed choice saves the settings");
    PostMessageW(g_main, WM_CLOSE, 0, 0);
    WaitToolEnded("its close box");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 6 && std::wstring(argv[1]) == L"--dialogs") {  // --dialogs <exe> <work> <shots> <dpi>
        g_exe = argv[2];
        g_work = argv[3];
        g_shots = Utf8(argv[4]);
        DialogsFitTheScreen(Utf8(argv[5]));
        return g_failures;
    }
    if (argc < 4) {
        Log("usage: driver <Tarnwick.exe> <work folder> <screenshot folder> [COM port [...]]");
        Log("       driver --dialogs <Tarnwick.exe> <work folder> <screenshot folder> <dpi>");
        return 100;
    }
    const std::wstring exe = argv[1];
    g_exe = exe;
    g_work = argv[2];
    g_shots = Utf8(argv[3]);
    const std::wstring port = argc > 4 ? argv[4] : L"COM7";
    const std::string defaultCompiler =
        "-c -mcpu=cortex-m7 -mfpu=fpv5-d16 -mfloat-abi=hard -mthumb -Wall -Wno-main -ffunction-sections -O0 -fPIC -I.";
    const std::string defaultLinker = "-n -T arm-gcc-link.ld -o";

    if (!StartTool(exe)) return 100;
    FirstStart();
    AboutBoxes();
    TestCodeWithoutFile();
    CompilerFolder();
    SourceAndTestFile();
    ChangeOptions(defaultCompiler, defaultLinker);
    ComSetup(port);
    MergeAndJoin();
    RefusedLikeTheCommandLine();
    if (argc > 5) SendData(argv[5]);

    Log("# minimise, restore and close");
    ShowWindowAsync(g_main, SW_MINIMIZE);
    Sleep(500);
    Check(IsIconic(g_main) != 0, "the main window minimises");
    ShowWindowAsync(g_main, SW_RESTORE);
    Sleep(500);
    PostMessageW(g_main, WM_CLOSE, 0, 0);
    if (WaitToolEnded("its close box")) CheckLog();

    Log("# second start reads the settings file");
    if (StartTool(exe)) {
        CheckEq(ItemText(g_main, 1002), g_work + L"\\gnu\\bin\\", "1002 after restart");
        CheckEq(ItemText(g_main, 1003), g_work + L"\\src\\blink.c", "1003 after restart");
        CheckEq(ItemText(g_main, 1006), g_work + L"\\src\\test.bas", "1006 after restart");
        CheckEq(ItemText(g_main, 1015), L"CURRENT: " + port + L", 115200,8,N,1", "port line after restart");
        Check(!IsWindowEnabled(GetDlgItem(g_main, 1017)), "RUN ON LOAD disabled after restart");
        Press(g_main, IDCANCEL);
        WaitToolEnded("Cancel");
    }
    if (argc > 6) CancelSend(argv[6]);
    if (argc > 7) SilentBoard(argv[7]);
    DialogsFitTheScreen("96");
    if (argc > 5) QuoteInName(port, argv[5]);
    if (argc > 8 && argc > 5) InstalledFromTheZip(argv[8], port, argv[5]);
    Log(g_failures == 0 ? "all Wine checks passed" : std::to_string(g_failures) + " Wine check(s) failed");
    return g_failures;
}
