#pragma once
#include <windows.h>

#include "winapp/transfer_service.h"
#include "serial/send_data.h"
#include "winapp/progress_window.h"

namespace tarnwick::winapp {

// SEND DATA on Windows: the one serial channel of the run, the progress dialog and
// the two kinds of message box.
class Win32Transfer final : public TransferService, private SendDataUi {
public:
    Win32Transfer();
    void SetOwner(HWND mainWindow);
    void SendData(CTarnwickDlg& dlg) override;
    void Close() override;

private:
    void MainWindowMessage(const std::string& utf8) override;
    void ErrorBox(const std::string& utf8) override;
    ProgressDialogHost& ProgressHost() override { return m_Progress; }

    HWND m_Owner = nullptr;
    ProgressDialogWin32 m_Progress;
    CSerialCommHelper m_Serial;
};

}  // namespace tarnwick::winapp
