#pragma once
#include <cstdint>
#include <string>

#include "common/text.h"
#include "serial/progress_dialog.h"
#include "serial/send_data_texts.h"
#include "serial/serial_channel.h"
#include "serial/xmodem_sender.h"

namespace tarnwick {

// What SEND DATA needs besides the serial channel: the two kinds of message box, the
// progress dialog and, for front ends that can be interrupted outside the dialog (the
// command line's Ctrl-C), a cancel request. On Windows: MessageBox(main window, text,
// "Tarnwick"), MessageBox(no owner, text, "ERROR") and the dialog of the in-memory template.
class SendDataUi {
public:
    virtual ~SendDataUi() = default;
    // A box of the main window (modal to it, titled "Tarnwick"). UI thread.
    virtual void MainWindowMessage(const std::string& utf8) = 0;
    // An ownerless box titled "ERROR". Called on the transfer's worker thread; returns
    // when the user has closed it.
    virtual void ErrorBox(const std::string& utf8) = 0;
    // The platform's progress dialog, for CUPDialog::RunModal.
    virtual ProgressDialogHost& ProgressHost() = 0;
    // Whether the user asked to stop while no progress dialog was up (waking the console,
    // waiting for its prompt). The Windows tool has no way to: false.
    virtual bool CancelRequested() { return false; }
};

// What one SEND DATA works with: the main window's fields, read at the time of the send.
// Texts are UTF-8 (the Windows tool's wide strings) except comPort, which is 8-bit text
// like m_ComPort.
struct SendDataContext {
    CSerialCommHelper& serial;   // m_Serial: opened by the first send, then kept open
    SendDataUi& ui;
    std::string comPort{};       // m_ComPort
    std::int32_t baudRate = 0;   // m_BaudRate
    std::string sourceFolder{};  // m_SourceFolder, ends with the separator
    std::string sourceName{};    // m_SourceName
    std::string testFile{};      // m_TestFile
    bool addTestCode = false;    // ADD TEST CODE's check mark
    bool runOnLoad = false;      // RUN ON LOAD's check mark (counts even while disabled)
    std::uint64_t csubFileSize = 0;  // m_CsubFileSize: sizes the progress estimate
    const AnsiCodePage* codePage = nullptr;  // nullptr: PlatformCodePage()

    // Timing, fixed in the tool; shorter only where a test needs it.
    int stopDelayMs = 500;
    XmodemTiming timing{};
};

// How one SEND DATA ended.
enum class SendOutcome {
    NameRefused,    // the file name cannot be typed into XMODEM RECEIVE "..."; nothing was sent
    PortNotOpened,  // "Failed to open COM Port..." shown
    NoAnswer,       // the wake-up line got no reply
    Done,           // the transfer completed (RUN typed when asked)
    Failed,         // the worker failed and showed its own message, or had no thread
    Cancelled,      // "User cancelled the Send !!" shown
};

// What SEND DATA leaves for the main window.
struct SendDataResult {
    SendOutcome outcome = SendOutcome::Failed;
    bool portOpen = false;            // m_PortOpen: the channel is open (and stays open)
    std::uint64_t csubFileSize = 0;   // m_CsubFileSize afterwards (896 when it was 0)
    std::int32_t packetCount = 0;     // m_PacketCount: blocks the CMM2 acknowledged
};

// SEND DATA (the button of that name): open the channel on first use, wake the console,
// run the transfer in the progress dialog, then type RUN when asked.
SendDataResult OnSendData(const SendDataContext& ctx);

}  // namespace tarnwick
