#include "winapp/transfer.h"

#include "app/tarnwick_dlg.h"
#include "platform/win32/wide.h"
#include "serial/serial_port.h"

namespace tarnwick::winapp {

Win32Transfer::Win32Transfer() : m_Serial(platform::MakeSerialPort()) {}

void Win32Transfer::SetOwner(HWND mainWindow) {
    m_Owner = mainWindow;
    m_Progress.SetOwner(mainWindow);
}

void Win32Transfer::SendData(CTarnwickDlg& dlg) {
    SendDataContext ctx{
        m_Serial,
        dlg.m_ComPort,
        dlg.m_BaudRate,
        dlg.m_SourceFolder,
        dlg.m_SourceName,
        dlg.m_TestFile,
        dlg.Ui().IsChecked(MainControl::AddTestCodeButton),
        dlg.Ui().IsChecked(MainControl::RunOnLoadButton),
        dlg.m_CsubFileSize,
        dlg.m_PacketCount,
        dlg.m_PortOpen,
        *this,
        &dlg.CodePage(),
    };
    OnSendData(ctx);
}

void Win32Transfer::Close() { m_Serial.Close(); }

void Win32Transfer::MainWindowMessage(const std::string& utf8) {
    MessageBoxW(m_Owner, win32::Wide(utf8).c_str(), L"Tarnwick", MB_OK);
}

void Win32Transfer::ErrorBox(const std::string& utf8) {
    MessageBoxW(nullptr, win32::Wide(utf8).c_str(), L"ERROR", MB_OK);
}

}  // namespace tarnwick::winapp
