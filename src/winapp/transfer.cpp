#include "winapp/transfer.h"

#include <thread>

#include "platform/win32/wide.h"
#include "serial/serial_port.h"

namespace tarnwick::winapp {

Win32Transfer::Win32Transfer() : serial_(platform::MakeSerialPort()) {}

void Win32Transfer::SetOwner(HWND mainWindow) {
    owner_ = mainWindow;
    progress_.SetOwner(mainWindow);
}

SendDataResult Win32Transfer::Send(const SendRequest& request) { return SendCsub(serial_, *this, request); }

void Win32Transfer::Close() { serial_.Close(); }

void Win32Transfer::MainWindowMessage(const std::string& utf8) {
    MessageBoxW(owner_, win32::Wide(utf8).c_str(), L"Tarnwick", MB_OK);
}

void Win32Transfer::ErrorBox(const std::string& utf8) {
    MessageBoxW(nullptr, win32::Wide(utf8).c_str(), L"ERROR", MB_OK);
}

// The console is woken on a thread of its own while this one pumps messages: the window
// repaints, moves and answers the system meanwhile. It is disabled, as a modal dialog
// disables its owner, so that SEND DATA cannot be pressed again before this one is over.
void Win32Transfer::KeepWindowAnswering(const std::function<void()>& work) {
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!done) {
        work();
        return;
    }
    const bool disabledHere = owner_ && EnableWindow(owner_, FALSE) == 0;  // 0: it was enabled
    std::thread worker([&] {
        work();
        SetEvent(done);
    });
    bool quit = false;
    WPARAM quitCode = 0;
    for (;;) {
        const DWORD woke = MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) break;
        if (woke == WAIT_FAILED) {  // no messages then, but never a busy loop
            WaitForSingleObject(done, INFINITE);
            break;
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {  // for the loop that owns it, once this wait is over
                quit = true;
                quitCode = msg.wParam;
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    worker.join();
    CloseHandle(done);
    if (disabledHere) EnableWindow(owner_, TRUE);
    if (quit) PostQuitMessage(static_cast<int>(quitCode));
}

}  // namespace tarnwick::winapp
