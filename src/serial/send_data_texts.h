#pragma once
#include <cstdint>
#include <string>

#include "serial/progress_dialog.h"
#include "serial/transfer_event.h"

namespace tarnwick {

// Texts of SEND DATA, byte for byte.
namespace send_text {
inline constexpr const char* kPortOpenFailed = "Failed to open COM Port, ensure correct Port Selected";
inline constexpr const char* kNoConsole =
    "IS CMM2 OPTION CONSOLE BOTH SET?\n or OPTION CONSOLE SERIAL SET?\nas CMM2 NOT Reponding\nPLEASE SET OPTION "
    "CONSOLE BOTH";
inline constexpr const char* kUserCancelled = "User cancelled the Send !!";
inline constexpr const char* kTestFileOpenError = "BASIC TEST File Open Error, skipping sending File!!";
inline constexpr const char* kCsubFileOpenError = "CSUB Program File Open Error, skipping sending File!!";
inline constexpr const char* kCancelled = "CMM2 Cancelled";
inline constexpr const char* kNoResponse = "CMM2 Did NOT Respond!!";
inline constexpr const char* kCancelledInSend = "CMM2 Cancelled before file send completed";
inline constexpr const char* kNoResponseInSend = "CMM2 Did NOT Respond during file send!!";
inline constexpr const char* kDialogTitle = "Connecting to CMM2, Please Wait..";
inline constexpr const char* kConnecting = "Connecting...";
inline constexpr const char* kSendingCaption = "Sending File, Please wait....";
inline constexpr const char* kSendingPacket = "Sending.Packet %d";
inline constexpr const char* kDone = "Done !!";

// Ours: the port failed under the transfer (unplugged adapter, closed pty).
inline constexpr const char* kPortLost = "COM Port lost during file send!!";
// Ours: a cancel (Ctrl-C) while RUN ON LOAD waited for the prompt, after the file arrived.
inline constexpr const char* kRunNotTyped =
    "The file was sent; RUN was not typed (cancelled while waiting for the prompt)";
// Ours: the receiver answered a block with NAK and never took it; `silences` of the tries
// got no answer at all.
std::string RejectedBlock(std::uint32_t block, std::uint32_t refusals, std::uint32_t silences, int tries);
// Ours: the board took XMODEM RECEIVE but no receiver started (no NAK, or no answer to the
// first block), with what to check.
inline constexpr const char* kNotReceiving =
    "CMM2 did not start receiving the file (no NAK after XMODEM RECEIVE, or no answer to the first block). Check "
    "that no program is "
    "running on the board (Ctrl-C at its console), that its console is this port at this baud rate (OPTION CONSOLE "
    "SERIAL or BOTH on the CMM2), and that its drive takes files (an SD card in the CMM2)";
// Ours: a name that cannot go between the quotes of XMODEM RECEIVE "..." and RUN "...":
// the reason, or "" when the name is fine. `remoteName` is <source name>_CSub.bas.
std::string RemoteNameProblem(const std::string& remoteName);
}  // namespace send_text

// The SEND DATA progress dialog's view of a transfer step: the status line, the bar and
// the caption, as the Windows tool shows them.
void ShowTransferOnDialog(const TransferEvent& event, ProgressTexts& dialog);

}  // namespace tarnwick
