// press_send.exe: presses SEND DATA in a running Tarnwick.exe and waits until the
// progress dialog has come and gone, so that the serial channel stays open and idle.
// Exit code 0 when the send ended without a message box, 1 otherwise.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

HWND FindVisibleDialog(DWORD pid, HWND except) {
    struct Search {
        DWORD pid;
        HWND except;
        HWND found = nullptr;
    } search{pid, except};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t cls[64] = {};
            GetClassNameW(window, cls, 64);
            if (owner != s->pid || window == s->except || !IsWindowVisible(window) || std::wstring(cls) != L"#32770")
                return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

int wmain() {
    HWND main = nullptr;
    for (int i = 0; i < 600 && !main; ++i, Sleep(100)) main = FindWindowW(L"#32770", L"ARM - Tarnwick");
    if (!main) {
        std::printf("press_send: no Tarnwick window\n");
        return 1;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(main, &pid);
    // The window answers messages once its initialisation is done.
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_BLOCK, 60000, &ignored);
    Sleep(1000);
    PostMessageW(GetDlgItem(main, 1009), BM_CLICK, 0, 0);  // SEND DATA
    HWND progress = nullptr;
    for (int i = 0; i < 600 && !progress; ++i, Sleep(100)) progress = FindVisibleDialog(pid, main);
    if (!progress) {
        std::printf("press_send: no progress dialog\n");
        return 1;
    }
    while (IsWindow(progress)) Sleep(100);
    Sleep(500);
    if (HWND box = FindVisibleDialog(pid, main)) {
        wchar_t title[128] = {};
        GetWindowTextW(box, title, 128);
        std::printf("press_send: a box came up after the send: %ls\n", title);
        return 1;
    }
    std::printf("press_send: SEND DATA done\n");
    return 0;
}
