// One stream of transfer events, as the Windows tool's progress dialog shows it and as the
// command line prints it.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/send_progress.h"
#include "progress_recorder.h"
#include "serial/send_data_texts.h"

namespace tarnwick {
namespace {

using test::ProgressRecorder;

// The totals are fixed at 3 blocks and 300 bytes. The percentage is passed in and not worked out
// from the bytes, so it can differ from them: block 2 carries 50 with 256 of 300 bytes sent.
TransferEvent Event(TransferStage stage, std::uint32_t block, std::uint64_t bytesSent, std::uint32_t retries,
                    std::int32_t percent) {
    return {.stage = stage,
            .block = block,
            .blocks = 3,
            .bytesSent = bytesSent,
            .bytesTotal = 300,
            .retries = retries,
            .percent = percent};
}

// A 300-byte file in three blocks, the second sent twice.
const TransferEvent kStream[] = {
    Event(TransferStage::Connecting, 0, 0, 0, 0),   Event(TransferStage::Sending, 1, 0, 0, 0),
    Event(TransferStage::Delivered, 1, 128, 0, 0),  Event(TransferStage::Retrying, 2, 128, 1, 0),
    Event(TransferStage::Delivered, 2, 256, 1, 50), Event(TransferStage::Delivered, 3, 300, 1, 100),
    Event(TransferStage::Done, 3, 300, 1, 100),
};

TEST(TransferView, TheDialogShowsTheWindowsToolsTexts) {
    ProgressRecorder dialog;
    // Each event is shown from its own values alone. A Delivered event sets the progress first and
    // then the status, which names the following block, so the last of three blocks still gives
    // "Packet 4".
    for (const auto& e : kStream) ShowTransferOnDialog(e, dialog);
    const std::vector<std::string> expected = {"status:Connecting...",
                                               "progress:0",                             // typed XMODEM RECEIVE
                                               "caption:Sending File, Please wait....",  // the receiver is ready
                                               "progress:0",
                                               "status:Sending.Packet 2",  // block 1 taken: the next carries 2
                                               "progress:50",
                                               "status:Sending.Packet 3",  // the repeat of block 2 showed nothing
                                               "progress:100",
                                               "status:Sending.Packet 4",
                                               "status:Done !!",
                                               "progress:100"};
    EXPECT_EQ(dialog.Shown(), expected);
}

TEST(TransferView, TheDialogsBlockNumberIsTheEightBitOneOnTheLine) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {254, "status:Sending.Packet 255"},  // block 254 taken, block 255 next
        {255, "status:Sending.Packet 0"},    // after 255 comes 0
        {256, "status:Sending.Packet 1"},
    };
    for (const auto& [block, status] : cases) {
        ProgressRecorder dialog;
        // The 7 matches nothing else in the event, so "progress:7" shows that the percentage is
        // passed through unchanged. The number shown is (block + 1) modulo 256: 255 + 1 = 256
        // gives 0.
        ShowTransferOnDialog(Event(TransferStage::Delivered, block, 0, 0, 7), dialog);
        EXPECT_EQ(dialog.Shown(), (std::vector<std::string>{"progress:7", status})) << block;
    }
}

TEST(TransferView, TheCommandLinePrintsPlainLinesOffATerminal) {
    std::ostringstream out;
    cli::ConsoleTransferView view(out, false);
    // The title is no transfer event; it reaches the view through this separate call and is
    // printed as the first line.
    view.OnCaption(send_text::kDialogTitle);
    for (const auto& e : kStream) view.OnTransfer(e);
    // The percentages here come from the bytes and are rounded down, not taken from the event: 128
    // * 100 / 300 = 42.67 prints 42%, where the event says 0.
    EXPECT_EQ(out.str(),
              "Connecting to CMM2, Please Wait..\n"
              "Connecting...\n"
              "Sending File, Please wait....\n"
              "block 1 of 3, 128 of 300 bytes (42%)\n"
              "block 2 sent again (1 repeat so far)\n"
              "block 2 of 3, 256 of 300 bytes (85%)\n"
              "block 3 of 3, 300 of 300 bytes (100%)\n"
              "Done !!\n");
}

// The same stream with the terminal flag set. OnCaption is not called, so the output begins with
// the Connecting stage.
TEST(TransferView, TheCommandLineRedrawsOneLineOnATerminal) {
    std::ostringstream out;
    cli::ConsoleTransferView view(out, true);
    for (const auto& e : kStream) view.OnTransfer(e);
    // A string stream keeps every redraw one after the other, so states a terminal would have
    // overwritten can still be searched for. The bar has 30 cells, also rounded down: 128 of 300
    // bytes fills 12.
    const std::string text = out.str();
    // Each block step rewrites the line; the stages after it start a line of their own.
    EXPECT_NE(text.find("\r[############..................]  42%  block 1 of 3  128 of 300 bytes  0 repeats"),
              std::string::npos)
        << text;
    // The repeat redraws the line with the byte count still at 128. The space after "1 repeat"
    // covers the "s" left by the longer "0 repeats", since a carriage return erases nothing.
    EXPECT_NE(text.find("block 2 of 3  128 of 300 bytes  1 repeat "), std::string::npos) << text;
    EXPECT_NE(text.find("\r[##############################] 100%  block 3 of 3  300 of 300 bytes  1 repeat "),
              std::string::npos)
        << text;
    EXPECT_EQ(text.rfind("Connecting...\nSending File, Please wait....\n", 0), 0u) << text;
    // The nine characters include the line feed before "Done", which ends the redrawn line;
    // without it the text would land on top of the bar.
    EXPECT_EQ(text.substr(text.size() - 9), "\nDone !!\n") << text;
}

}  // namespace
}  // namespace tarnwick
