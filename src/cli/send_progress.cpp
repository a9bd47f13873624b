/*
 * Turns transfer events into console output, either one line redrawn in place or a sequence of
 * plain lines. Whole lines go through Line and the bar through Draw; the two share `drawn_`, which
 * tells Line that the cursor still stands on an unfinished bar.
 */
#include "cli/send_progress.h"

#include <cstdio>

#include "console/board_texts.h"
#include "serial/send_data_texts.h"

namespace tarnwick::cli {

void ConsoleTransferView::OnCaption(const std::string& text) {
    // A caption that repeats the last one is not printed again, which also holds for the one
    // OnTransfer sends.
    if (text == caption_) return;
    caption_ = text;
    Line(text);
}

void ConsoleTransferView::OnStatus(const std::string& text) {
    if (!text.empty()) Line(text);
}

void ConsoleTransferView::OnTransfer(const TransferEvent& event) {
    switch (event.stage) {
        case TransferStage::Connecting: Line(send_text::kConnecting); break;
        case TransferStage::Sending:
            // Draw measures the rate from this moment, so time spent connecting does not lower it.
            start_ = std::chrono::steady_clock::now();
            OnCaption(send_text::kSendingCaption);
            break;
        case TransferStage::Retrying:
            if (terminal_) {
                Draw(event);
            } else {
                Line("block " + std::to_string(event.block) + " sent again (" + std::to_string(event.retries) +
                     (event.retries == 1 ? " repeat" : " repeats") + " so far)");
            }
            break;
        case TransferStage::Delivered:
            if (terminal_) {
                Draw(event);
            } else if (Percent(event) / 10 != lastTenth_) {
                lastTenth_ = Percent(event) / 10;
                Line("block " + std::to_string(event.block) + " of " + std::to_string(event.blocks) + ", " +
                     std::to_string(event.bytesSent) + " of " + std::to_string(event.bytesTotal) + " bytes (" +
                     std::to_string(Percent(event)) + "%)");
            }
            break;
        case TransferStage::Done: Line(send_text::kDone); break;
    }
}

// Of the file's bytes, so that the last block shows 100% whatever the estimate said.
int ConsoleTransferView::Percent(const TransferEvent& event) {
    // Without a byte total the share of blocks is used, and without either the result is 0, so
    // nothing divides by zero.
    if (event.bytesTotal > 0) return static_cast<int>(event.bytesSent * 100 / event.bytesTotal);
    if (event.blocks > 0) return static_cast<int>(std::uint64_t{event.block} * 100 / event.blocks);
    return 0;
}

void ConsoleTransferView::Line(const std::string& text) {
    // The bar ends without a newline; without this one the text would be appended to it.
    if (drawn_) out_ << "\n";
    drawn_ = false;
    out_ << (board_ ? SaidOfBoard(text, *board_) : text) << "\n" << std::flush;
}

void ConsoleTransferView::Draw(const TransferEvent& event) {
    constexpr int kWidth = 30;
    // The cap keeps `filled` within 30. Above that, the count of dots would turn negative and
    // become a huge string length. At 50%, 15 of the 30 cells are filled.
    const int percent = Percent(event) > 100 ? 100 : Percent(event);
    const int filled = percent * kWidth / 100;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    char line[200];
    // The carriage return redraws over the old bar, and the trailing spaces cover what a slightly
    // longer one left behind. In the first 0.05 seconds the rate shows as 0, as so short a time
    // would give a meaningless figure.
    std::snprintf(line, sizeof line, "\r[%s%s] %3d%%  block %u of %u  %llu of %llu bytes  %u %s  %.0f bytes/s   ",
                  std::string(filled, '#').c_str(), std::string(kWidth - filled, '.').c_str(), percent, event.block,
                  event.blocks, static_cast<unsigned long long>(event.bytesSent),
                  static_cast<unsigned long long>(event.bytesTotal), event.retries,
                  event.retries == 1 ? "repeat" : "repeats", seconds > 0.05 ? event.bytesSent / seconds : 0.0);
    out_ << line << std::flush;
    drawn_ = true;
}

}  // namespace tarnwick::cli
