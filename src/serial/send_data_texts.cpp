#include "serial/send_data_texts.h"

#include <cstdio>

namespace tarnwick {

namespace send_text {

std::string RejectedBlock(std::uint32_t block, std::uint32_t refusals, std::uint32_t silences, int tries) {
    return "CMM2 Rejected block " + std::to_string(block) + ": refused " + std::to_string(refusals) + " of " +
           std::to_string(tries) + " tries" +
           (silences > 0 ? ", no answer to " + std::to_string(silences) : std::string()) + "!!";
}

std::string RemoteNameProblem(const std::string& remoteName) {
    for (const char c : remoteName) {
        if (c == '"') return "Cannot send " + remoteName + ": a CMM2 file name cannot hold a double quote (\")";
        // A line break would end the console command early and type the rest as a command.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return "Cannot send this file: a CMM2 file name cannot hold a line break or another control character";
    }
    return "";
}

}  // namespace send_text

void ShowTransferOnDialog(const TransferEvent& event, ProgressTexts& dialog) {
    switch (event.stage) {
        case TransferStage::Connecting:
            dialog.SetStatus(send_text::kConnecting);
            dialog.SetProgress(event.percent);
            break;
        case TransferStage::Sending: dialog.SetCaption(send_text::kSendingCaption); break;
        case TransferStage::Retrying: break;  // the dialog shows no repeats
        case TransferStage::Delivered: {
            // The number the next block carries on the line (8 bits: 255 is followed by 0).
            char status[64];
            std::snprintf(status, sizeof status, send_text::kSendingPacket, static_cast<int>((event.block + 1) & 0xFF));
            dialog.SetProgress(event.percent);
            dialog.SetStatus(status);
            break;
        }
        case TransferStage::Done:
            dialog.SetStatus(send_text::kDone);
            dialog.SetProgress(event.percent);
            break;
    }
}

}  // namespace tarnwick
