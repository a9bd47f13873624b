#include "winapp/transfer.h"

#include "winapp/main_window_logic.h"
#include "platform/win32/wide.h"
#include "serial/serial_port.h"

namespace tarnwick::winapp {

Win32Transfer::Win32Transfer() : m_Serial(platform::MakeSerialPort()) {}

void Win32Transfer::SetOwner(HWND mainWindow) {
    m_Owner = mainWindow;
    m_Progress.SetOwner(mainWindow);
}

void Win32Transfer::SendData(CTarnwickDlg& dlg) {
    const SendDataContext ctx{
        .serial = m_Serial,
        .ui = *this,
        .comPort = dlg.m_ComPort,
        .baudRate = dlg.m_BaudRate,
        .sourceFolder = dlg.m_SourceFolder,
        .sourceName = dlg.m_SourceName,
        .testFile = dlg.m_TestFile,
        .addTestCode = dlg.Ui().IsChecked(MainControl::AddTestCodeButton),
        .runOnLoad = dlg.Ui().IsChecked(MainControl::RunOnLoadButton),
        .csubFileSize = dlg.m_CsubFileSize,
        .codePage = &dlg.CodePage(),
    };
    const SendDataResult result = OnSendData(ctx);
    if (result.portOpen) dlg.m_PortOpen = 1;
    dlg.m_CsubFileSize = result.csubFileSize;
    dlg.m_PacketCount = result.packetCount;
}

void Win32Transfer::Close() { m_Serial.Close(); }

void Win32Transfer::MainWindowMessage(const std::string& utf8) {
    MessageBoxW(m_Owner, win32::Wide(utf8).c_str(), L"Tarnwick", MB_OK);
}

void Win32Transfer::ErrorBox(const std::string& utf8) {
    MessageBoxW(nullptr, win32::Wide(utf8).c_str(), L"ERROR", MB_OK);
}

}  // namespace tarnwick::winapp
