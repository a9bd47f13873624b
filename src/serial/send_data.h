#pragma once
#include <cstdint>
#include <string>

#include "common/text.h"
#include "serial/progress_dialog.h"
#include "serial/serial_channel.h"

namespace tarnwick {

// Texts of SEND DATA, byte for byte.
namespace send_text {
inline constexpr const char* kPortOpenFailed = "Failed to open COM Port, ensure correct Port Selected";
inline constexpr const char* kNoConsole =
    "IS CMM2 OPTION CONSOLE BOTH SET?\n or OPTION CONSOLE SERIAL SET?\nas CMM2 NOT Reponding\nPLEASE SET OPTION CONSOLE BOTH";
inline constexpr const char* kUserCancelled = "User cancelled the Send !!";
inline constexpr const char* kTestFileOpenError = "BASIC TEST File Open Error, skipping sending File!!";
inline constexpr const char* kCsubFileOpenError = "CSUB Program File Open Error, skipping sending File!!";
inline constexpr const char* kCancelled = "CMM2 Cancelled";
inline constexpr const char* kNoResponse = "CMM2 Did NOT Respond!!";
inline constexpr const char* kCancelledInSend = "CMM2 Cancelled before file send completed";
inline constexpr const char* kNoResponseInSend = "CMM2 Did NOT Respond during file send!!";
// Ours: the port failed under the transfer (unplugged adapter, closed pty).
inline constexpr const char* kPortLost = "COM Port lost during file send!!";
inline constexpr const char* kDialogTitle = "Connecting to CMM2, Please Wait..";
inline constexpr const char* kConnecting = "Connecting...";
inline constexpr const char* kSendingCaption = "Sending File, Please wait....";
inline constexpr const char* kSendingPacket = "Sending.Packet %d";
inline constexpr const char* kDone = "Done !!";
}  // namespace send_text

// XMODEM control bytes.
inline constexpr std::uint8_t kSoh = 0x01, kEot = 0x04, kAck = 0x06, kNak = 0x15, kCan = 0x18;

// What SEND DATA needs besides the serial channel: the two kinds of message box and the
// progress dialog. On Windows: MessageBox(main window, text, "Tarnwick"), MessageBox(NULL,
// text, "ERROR") and the dialog of the in-memory template.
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
};

// The main window's fields that one SEND DATA reads and writes. Texts are UTF-8 (the
// Windows tool's wide strings) except comPort, which is 8-bit text like m_ComPort.
struct SendDataContext {
    CSerialCommHelper& m_Serial;
    std::string comPort;         // m_ComPort
    std::int32_t baudRate = 0;   // m_BaudRate
    std::string sourceFolder;    // m_SourceFolder, ends with the separator
    std::string sourceName;      // m_SourceName
    std::string testFile;        // m_TestFile
    bool addTestCode = false;    // ADD TEST CODE's check mark, read at the time of the send
    bool runOnLoad = false;      // RUN ON LOAD's check mark (counts even while disabled)
    std::uint64_t& m_CsubFileSize;
    std::int32_t& m_PacketCount;
    int& m_PortOpen;
    SendDataUi& ui;
    const AnsiCodePage* codePage = nullptr;  // nullptr: PlatformCodePage()

    // Timing, fixed in the tool; shorter only where a test needs it.
    int stopDelayMs = 500;
    int replyWaitMs = 10000;  // how long a sent block waits for its ACK before it goes again
};

// How one SEND DATA ended (the Windows handler ignores it; the command line maps it to
// its exit code).
enum class SendOutcome {
    PortNotOpened,  // "Failed to open COM Port..." shown
    NoAnswer,       // the wake-up line got no reply
    Done,           // the transfer completed (RUN typed when asked)
    Failed,         // the worker failed and showed its own message, or had no thread
    Cancelled,      // "User cancelled the Send !!" shown
};

// SEND DATA (button 1009): open the channel on first use, wake the console, run the
// transfer in the progress dialog, then type RUN when asked.
SendOutcome OnSendData(SendDataContext& ctx);

// The transfer's worker procedure: 1 when the file arrived, 0 when it failed or stopped.
std::uint8_t XmodemSendProc(ProgressShared* shared, SendDataContext& ctx);

// Empties the receive buffer: passes of read-what-is-there and 30 ms of sleep until a pass
// finds nothing, or for at most `maxMs` of uninterrupted input, or until `stop` is set.
void DrainReceiveBuffer(CSerialCommHelper& serial, int maxMs = 3000, const ProgressShared* stop = nullptr);

// One 132-byte checksum block: SOH, number, inverse, 128 data bytes (filled with 0x00), sum.
std::string MakeXmodemBlock(std::uint8_t number, const std::string& data);

}  // namespace tarnwick
