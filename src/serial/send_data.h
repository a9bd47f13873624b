#pragma once
#include <cstdint>
#include <functional>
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
    // The platform's progress dialog, for ProgressDialog::RunModal.
    virtual ProgressDialogHost& ProgressHost() = 0;
    // Whether the user asked to stop while no progress dialog was up (waking the console,
    // waiting for its prompt). The Windows tool has no way to: false.
    virtual bool CancelRequested() { return false; }
    // Runs `work` (waking the console, waiting for its prompt: seconds of serial reads) so
    // that the main window keeps answering meanwhile: on Windows on a thread of its own
    // while the UI thread pumps messages, the main window disabled as for a modal dialog.
    // Returns once `work` has. The default runs it in place.
    virtual void KeepWindowAnswering(const std::function<void()>& work) { work(); }
};

// What one SEND DATA sends, and where. Texts are UTF-8.
struct SendRequest {
    std::string csubPath{};  // "<folder><name>_CSub.bas": the board gets it under its file name
    std::string port{};      // the serial port the channel opens when it is not open yet
    std::int32_t baudRate = 0;
    std::string testFile{};  // sent ahead of the CSUB file when addTestCode
    bool addTestCode = false;
    bool runOnLoad = false;          // type RUN "<name>_CSub.bas" after the transfer
    std::uint64_t csubFileSize = 0;  // sizes the progress estimate
    // The 8-bit code page of the board's console, for the file name typed into it;
    // nullptr: PlatformCodePage().
    const AnsiCodePage* codePage = nullptr;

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
    bool portOpen = false;           // portOpen: the channel is open (and stays open)
    std::uint64_t csubFileSize = 0;  // csubFileSize afterwards (896 when it was 0)
    std::int32_t packetCount = 0;    // packetCount: blocks the CMM2 acknowledged
};

// SEND DATA (the button of that name): open `serial` on first use (it is then kept open),
// wake the console, run the transfer in the progress dialog of `ui`, then type RUN when asked.
SendDataResult SendCsub(SerialChannel& serial, SendDataUi& ui, const SendRequest& request);

}  // namespace tarnwick
