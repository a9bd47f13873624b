#pragma once
#include <windows.h>

#include "serial/send_data.h"
#include "winapp/progress_window.h"
#include "winapp/transfer_service.h"

namespace tarnwick::winapp {

// SEND DATA on Windows: the one serial channel of the run, the progress dialog and
// the two kinds of message box.
class Win32Transfer final : public TransferService, private SendDataUi {
public:
    Win32Transfer();
    void SetOwner(HWND mainWindow);
    SendDataResult Send(const SendRequest& request) override;
    void Close() override;

private:
    void MainWindowMessage(const std::string& utf8) override;
    void ErrorBox(const std::string& utf8) override;
    ProgressDialogHost& ProgressHost() override { return progress_; }
    void KeepWindowAnswering(const std::function<void()>& work) override;

    HWND owner_ = nullptr;
    ProgressDialogWin32 progress_;
    SerialChannel serial_;
};

}  // namespace tarnwick::winapp
