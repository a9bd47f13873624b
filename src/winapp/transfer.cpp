#include "winapp/transfer.h"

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

}  // namespace tarnwick::winapp
