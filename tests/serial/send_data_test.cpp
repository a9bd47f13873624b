// SEND DATA end to end: every byte on the line, against the CMM2 stand-in and lrzsz rx.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "send_rig.h"

namespace tarnwick {
namespace {

using test::ExpectedBlock;
using test::LineOptions;
using test::ReadFile;
using test::SendRig;
using test::WriteFile;

// 29 bytes with the CR LF. After the 3 bytes that wake the console, block 1 therefore starts at
// offset 32 of the line, which the tests below use to find blocks.
const std::string kCommand = "XMODEM RECEIVE \"x_CSub.bas\"\r\n";
const std::string kRun = "RUN \"x_CSub.bas\"\r\n";

// Finds the first event at or after from that starts with prefix. Without a match it returns
// events.size(), which can be passed on as the next from: a search that starts there finds nothing
// either, so chained lookups need no special case.
std::size_t IndexOf(const std::vector<std::string>& events, const std::string& prefix, std::size_t from = 0) {
    for (std::size_t i = from; i < events.size(); ++i)
        if (events[i].rfind(prefix, 0) == 0) return i;
    return events.size();
}

TEST(SendData, TestFileAndCsubFileArriveAsOne640ByteFileAndRunFollowsThePrompt) {
    LineOptions options;
    // Holds the prompt back after the transfer, so a RUN typed without waiting for it would appear
    // first in the events.
    options.standIn.promptDelay = 0.3;
    SendRig rig(options);
    const std::string test = rig::RandomBytes(200, 1), csub = rig::RandomBytes(300, 2);
    WriteFile(rig.dir.File("test.bas"), test);
    WriteFile(rig.dir.File("src/x_CSub.bas"), csub);
    rig.request.testFile = rig.dir.File("test.bas");
    rig.request.addTestCode = true;
    rig.request.runOnLoad = true;
    rig.request.csubFileSize = 300;

    EXPECT_EQ(rig.Send(), SendOutcome::Done);
    ASSERT_TRUE(rig.standIn->WaitForEvent("ran ", 5000));

    // Each file is padded with zeros to whole 128-byte blocks on its own: 200 + 56 = 256 and 300 +
    // 84 = 384, together 640. The second file thus starts on a block boundary.
    std::string expectedFile = test + std::string(56, '\0') + csub + std::string(84, '\0');
    ASSERT_EQ(expectedFile.size(), 640u);
    EXPECT_EQ(rig.Received("x_CSub.bas"), expectedFile);

    // The whole line in order: the bytes that wake the console, the command, the blocks, one EOT
    // and RUN. Block numbers run on from the first file into the second, and the single EOT makes
    // the receiver store them as one file.
    std::string line = " \r\n" + kCommand;
    line += ExpectedBlock(1, test.substr(0, 128));
    line += ExpectedBlock(2, test.substr(128));
    line += ExpectedBlock(3, csub.substr(0, 128));
    line += ExpectedBlock(4, csub.substr(128, 128));
    line += ExpectedBlock(5, csub.substr(256));
    line += '\x04';
    line += kRun;
    EXPECT_EQ(rig.standIn->Raw(), line);

    const auto events = rig.standIn->Events();
    const std::size_t received = IndexOf(events, "receiver cmm2 x_CSub.bas ok 640");
    // Both searches start at the end of the transfer, so a prompt or typing logged earlier cannot
    // satisfy the order check.
    const std::size_t prompt = IndexOf(events, "prompt", received);
    const std::size_t typing = IndexOf(events, "typing", received);
    ASSERT_LT(received, events.size());
    ASSERT_LT(prompt, events.size());
    EXPECT_LT(prompt, typing) << "RUN is typed only after the prompt";
    EXPECT_EQ(events[typing + 1], "cmd RUN \"x_CSub.bas\"");

    EXPECT_EQ(rig.last.packetCount, 5);
    EXPECT_TRUE(rig.ui.errorBoxes.empty());
    EXPECT_TRUE(rig.ui.mainMessages.empty());
    // Estimate (200 + 300) / 128 = 3 blocks: 0, 33, 66, 100, 133, then 100 with "Done !!".
    std::vector<std::string> reports;
    // Captions are left out of the sequence and checked on their own further down.
    for (const auto& s : rig.ui.recorder.Shown())
        if (s.rfind("caption:", 0) != 0) reports.push_back(s);
    // After block n is accepted, the status already names packet n + 1, so "Packet 6" appears
    // although only five blocks exist. The percentages are cut to whole numbers: 1 of 3 gives 33,
    // 4 of 3 gives 133.
    const std::vector<std::string> expected = {"status:",
                                               "progress:0",
                                               "status:Connecting...",
                                               "progress:0",
                                               "progress:0",
                                               "status:Sending.Packet 2",
                                               "progress:33",
                                               "status:Sending.Packet 3",
                                               "progress:66",
                                               "status:Sending.Packet 4",
                                               "progress:100",
                                               "status:Sending.Packet 5",
                                               "progress:133",
                                               "status:Sending.Packet 6",
                                               "status:Done !!",
                                               "progress:100"};
    EXPECT_EQ(reports, expected);
    EXPECT_TRUE(rig.ui.recorder.Has("caption:Sending File, Please wait...."));
    EXPECT_TRUE(rig.ui.recorder.Has("caption:Connecting to CMM2, Please Wait.."));

    // The same steps as events: the counts come from the two files (2 + 3 blocks, 500 bytes).
    const auto steps = rig.ui.recorder.Events();
    // Connecting, Sending, five times Delivered, and Done.
    ASSERT_EQ(steps.size(), 8u);
    EXPECT_EQ(steps[0].stage, TransferStage::Connecting);
    EXPECT_EQ(steps[1].stage, TransferStage::Sending);
    // Padding is not counted: block 2 adds 200 - 128 = 72 bytes and block 5 adds 500 - 456 = 44.
    const std::uint64_t bytesAfter[] = {128, 200, 328, 456, 500};
    for (std::uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(steps[2 + i].stage, TransferStage::Delivered);
        EXPECT_EQ(steps[2 + i].block, i + 1);
        EXPECT_EQ(steps[2 + i].bytesSent, bytesAfter[i]) << "the test file's last block holds 72 of its bytes";
    }
    EXPECT_EQ(steps[7].stage, TransferStage::Done);
    // The totals are the same in every event, so they must be known before the first block goes
    // out.
    for (const auto& e : steps) {
        EXPECT_EQ(e.blocks, 5u);
        EXPECT_EQ(e.bytesTotal, 500u);
        EXPECT_EQ(e.retries, 0u);
    }
}

TEST(SendData, LrzszRxReceivesTheFileAndTheSizeEstimateDefaultsTo896) {
    if (!rig::Have("rx")) GTEST_SKIP() << "lrzsz is not installed";
    LineOptions options;
    options.standIn.receiver = "rx";
    SendRig rig(options);
    // 1000 bytes fill seven blocks and 104 bytes of an eighth; 24 zeros complete it to 1024.
    const std::string csub = rig::RandomBytes(1000, 3);
    WriteFile(rig.dir.File("src/x_CSub.bas"), csub);
    EXPECT_EQ(rig.Send(), SendOutcome::Done);
    ASSERT_TRUE(rig.standIn->WaitForEvent("receiver rx", 15000));
    EXPECT_EQ(rig.standIn->Events()[IndexOf(rig.standIn->Events(), "receiver rx")], "receiver rx x_CSub.bas ok 1024 0");
    EXPECT_EQ(rig.Received("x_CSub.bas"), csub + std::string(24, '\0'));
    // The request sets no size here, so the estimate is 896, or seven blocks, while eight are
    // really sent. The estimate does not limit the transfer.
    EXPECT_EQ(rig.last.csubFileSize, 896u);
    EXPECT_EQ(rig.last.packetCount, 8);
}

TEST(SendData, FilesThatCannotBeOpenedStopBeforeOrBetweenTheFiles) {
    struct Case {
        bool addTestCode;
        bool testExists;
        bool csubExists;
        const char* message;
        int blocksSent;  // -1: the receiver was never started
    };
    // In the second case the test file exists but is not asked for, so nothing of it is sent. In
    // the third, the missing file is noticed only after the 200 bytes of the test file have gone
    // out as two blocks.
    const Case cases[] = {
        {true, false, true, send_text::kTestFileOpenError, -1},
        {false, true, false, send_text::kCsubFileOpenError, -1},
        {true, true, false, send_text::kCsubFileOpenError, 2},
    };
    for (const auto& c : cases) {
        // A new rig for each case keeps files, error boxes and received bytes from carrying over.
        SendRig rig;
        if (c.testExists) WriteFile(rig.dir.File("test.bas"), rig::RandomBytes(200, 4));
        if (c.csubExists) WriteFile(rig.dir.File("src/x_CSub.bas"), "csub");
        rig.request.testFile = rig.dir.File("test.bas");
        rig.request.addTestCode = c.addTestCode;
        EXPECT_EQ(rig.Send(), SendOutcome::Failed);
        ASSERT_EQ(rig.ui.errorBoxes, std::vector<std::string>{c.message});
        EXPECT_TRUE(rig.ui.mainMessages.empty());
        const std::string raw = rig.standIn->Raw();
        if (c.blocksSent < 0) {
            // The console was woken, but the XMODEM command was never typed.
            EXPECT_EQ(raw, " \r\n") << c.message;
        } else {
            // An XMODEM block with a one-byte checksum takes 3 + 128 + 1 = 132 bytes, so two
            // blocks end at 32 + 264 = 296. The wait lets them arrive; the exact comparison then
            // shows that nothing came after them.
            rig::WaitUntil([&] { return rig.standIn->Raw().size() >= 3 + kCommand.size() + 132 * c.blocksSent; }, 3000);
            EXPECT_EQ(rig.standIn->Raw().size(), 3 + kCommand.size() + 132 * c.blocksSent) << "no CAN, no EOT";
        }
    }
}

TEST(SendData, APortThatDoesNotOpenIsReportedAndTriedAgainNextTime) {
    SendRig rig;
    WriteFile(rig.dir.File("src/x_CSub.bas"), "10 PRINT 1\r\n");
    const std::string goodPort = rig.request.port;
    rig.request.port = rig.dir.File("no-such-port");
    // A failed opening leaves portOpen false, so the next Send opens the port anew with the name
    // it finds then.
    EXPECT_EQ(rig.Send(), SendOutcome::PortNotOpened);
    EXPECT_EQ(rig.ui.mainMessages, std::vector<std::string>{send_text::kPortOpenFailed});
    EXPECT_FALSE(rig.last.portOpen);
    rig.request.port = goodPort;
    EXPECT_EQ(rig.Send(), SendOutcome::Done);
    EXPECT_TRUE(rig.last.portOpen);
    // Later sends keep the port of the first opening, whatever the settings say now.
    rig.request.port = rig.dir.File("no-such-port");
    // The name is bad again, yet the send succeeds: with a port already open, the setting is not
    // used.
    EXPECT_EQ(rig.Send(), SendOutcome::Done);
}

TEST(SendData, ASilentConsoleGetsTheOptionConsoleMessage) {
    LineOptions options;
    options.standIn.silent = true;
    SendRig rig(options);
    WriteFile(rig.dir.File("src/x_CSub.bas"), "x");
    EXPECT_EQ(rig.Send(), SendOutcome::NoAnswer);
    EXPECT_EQ(rig.ui.mainMessages, std::vector<std::string>{send_text::kNoConsole});
    EXPECT_TRUE(rig.last.portOpen) << "the channel stays open";
    // The bytes may still be on their way when Send returns, so wait for all three before
    // comparing.
    rig::WaitUntil([&] { return rig.standIn->Raw().size() >= 3; }, 2000);
    EXPECT_EQ(rig.standIn->Raw(), " \r\n");
}

TEST(SendData, ADamagedBlockIsSentAgainAfterTheNak) {
    LineOptions options;
    options.relay = true;
    // Everything typed ahead of block 1: 3 + 29 = 32 bytes. The damaged byte is thus number 92 of
    // the outgoing direction, counted from 0, and falls into the block's data.
    const std::size_t firstBlock = 3 + kCommand.size();
    // Byte 60 of block 1 on its way out.
    options.relayOptions.damageAt = {"a2b:" + std::to_string(firstBlock + 60)};
    SendRig rig(options);
    const std::string csub = rig::RandomBytes(300, 5);
    WriteFile(rig.dir.File("src/x_CSub.bas"), csub);
    EXPECT_EQ(rig.Send(), SendOutcome::Done);
    ASSERT_TRUE(rig.standIn->WaitForEvent("receiver cmm2", 10000));
    EXPECT_EQ(rig.Received("x_CSub.bas"), csub + std::string(84, '\0'));
    const std::string raw = rig.standIn->Raw();
    const std::string block1 = ExpectedBlock(1, csub.substr(0, 128));
    // Two copies of 132 bytes must be there before the substr calls below, which throw if they
    // start beyond the end.
    ASSERT_GE(raw.size(), firstBlock + 264);
    EXPECT_NE(raw.substr(firstBlock, 132), block1) << "the first copy was damaged";
    EXPECT_EQ(raw.substr(firstBlock + 132, 132), block1) << "and sent again after the NAK";
    EXPECT_TRUE(rig.ui.errorBoxes.empty());
    // One damaged copy must give exactly one Retrying event, for block 1 and with a retry count of
    // 1.
    int repeats = 0;
    for (const auto& e : rig.ui.recorder.Events())
        if (e.stage == TransferStage::Retrying) {
            ++repeats;
            EXPECT_EQ(e.block, 1u);
            EXPECT_EQ(e.retries, 1u);
        }
    EXPECT_EQ(repeats, 1);
}

TEST(SendData, AReceiverThatRefusesEveryTryIsReportedAsRejectingTheBlock) {
    LineOptions options;
    options.standIn.reject = true;
    SendRig rig(options);
    WriteFile(rig.dir.File("src/x_CSub.bas"), rig::RandomBytes(300, 9));
    EXPECT_EQ(rig.Send(), SendOutcome::Failed);
    EXPECT_EQ(rig.ui.errorBoxes, std::vector<std::string>{"CMM2 Rejected block 1: refused 10 of 10 tries!!"});
    ASSERT_TRUE(rig.standIn->WaitForEvent("receiver cmm2 x_CSub.bas cancelled", 5000));
    const std::string raw = rig.standIn->Raw();
    const std::string block1 = ExpectedBlock(1, ReadFile(rig.dir.File("src/x_CSub.bas")).substr(0, 128));
    // The lambda is called on the spot to build the ten copies: 32 + 10 * 132 + 1 = 1353 bytes in
    // all.
    EXPECT_EQ(
        raw, " \r\n" + kCommand +
                 [&] {
                     std::string tries;
                     for (int i = 0; i < 10; ++i) tries += block1;
                     return tries;
                 }() +
                 "\x18")
        << "ten tries of block 1, then CAN";
    // Only accepted blocks count, not tries.
    EXPECT_EQ(rig.last.packetCount, 0);
}

// The name is typed between quotes at the CMM2's console: a quote or a line break would
// end the command early and type the rest as commands of their own.
TEST(SendData, ANameThatCannotBeTypedBetweenQuotesIsRefusedBeforeThePortOpens) {
    // The message repeats a name with a quote in it, but not one with control characters, which
    // would break up the message text itself.
    const std::pair<std::string, std::string> cases[] = {
        {"a\"b", "Cannot send a\"b_CSub.bas: a CMM2 file name cannot hold a double quote (\")"},
        {"a\rRUN", "Cannot send this file: a CMM2 file name cannot hold a line break or another control character"},
        {"tab\there", "Cannot send this file: a CMM2 file name cannot hold a line break or another control character"},
    };
    for (const auto& [name, message] : cases) {
        SendRig rig;
        rig.request.csubPath = rig.dir.File("src/" + name + "_CSub.bas");
        // The file does exist under the odd name, so the refusal cannot be a mere failure to open
        // it.
        WriteFile(rig.dir.File("src/" + name + "_CSub.bas"), "10 PRINT 1\r\n");
        EXPECT_EQ(rig.Send(), SendOutcome::NameRefused);
        EXPECT_EQ(rig.ui.mainMessages, std::vector<std::string>{message});
        EXPECT_FALSE(rig.last.portOpen);
        EXPECT_EQ(rig.serial.State(), ChannelState::Closed);
        // Gives bytes typed by mistake time to arrive; without the pause the check for an empty
        // line could pass too early.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(rig.standIn->Raw(), "") << "nothing was typed";
    }
}

TEST(SendData, ACancelWhileWaitingForThePromptSkipsRunAndSaysTheFileArrived) {
    LineOptions options;
    // Leaves 2.5 seconds between the end of the transfer and the prompt, and the cancel has to
    // fall into that gap.
    options.standIn.promptDelay = 2.5;
    SendRig rig(options);
    WriteFile(rig.dir.File("src/x_CSub.bas"), rig::RandomBytes(100, 10));
    rig.request.runOnLoad = true;
    // Send blocks the test's own thread, so a second one acts as the user. It cancels once "Done
    // !!" is shown, when the file has arrived but RUN is still waiting for the prompt.
    std::thread user([&] {
        rig::WaitUntil([&] { return rig.ui.recorder.Has("status:Done !!"); }, 10000);
        rig.ui.loop.RequestCancel();
    });
    // The outcome is Cancelled although the file is complete; the message is what tells the user
    // that only RUN was left out.
    EXPECT_EQ(rig.Send(), SendOutcome::Cancelled);
    user.join();
    EXPECT_EQ(rig.ui.mainMessages, std::vector<std::string>{send_text::kRunNotTyped});
    // The prompt after the transfer, and a moment for anything typed after it.
    ASSERT_TRUE(rig::WaitUntil(
        [&] {
            const auto events = rig.standIn->Events();
            // The inner search finds the end of the transfer. Until that is logged it returns the
            // size, the outer search then finds nothing, and the wait goes on.
            return IndexOf(events, "prompt", IndexOf(events, "receiver cmm2")) < events.size();
        },
        10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(rig.standIn->Raw().back(), '\x04') << "nothing after the EOT: RUN was not typed";
}

// A cancel that the wait only found at its end (3 s later) would end as NoAnswer.
TEST(SendData, ACancelWhileTheConsoleIsWokenEndsTheWaitAtOnce) {
    LineOptions options;
    options.standIn.silent = true;
    SendRig rig(options);
    WriteFile(rig.dir.File("src/x_CSub.bas"), "x");
    std::thread user([&] {
        // Three bytes received mean the console has been woken, so the cancel falls into the wait
        // for its answer.
        rig::WaitUntil([&] { return rig.standIn->Raw().size() >= 3; }, 5000);
        rig.ui.loop.RequestCancel();
    });
    EXPECT_EQ(rig.Send(), SendOutcome::Cancelled);
    user.join();
    EXPECT_EQ(rig.ui.mainMessages, std::vector<std::string>{send_text::kUserCancelled})
        << "cancelled, not the message of a console that does not answer";
    EXPECT_TRUE(rig.ui.recorder.Shown().empty()) << "no progress dialog";
}

TEST(SendData, ALostAckMakesTheBlockGoAgainAndTheReceiverDropsTheDuplicate) {
    LineOptions options;
    options.relay = true;
    // Back from the stand-in: the echo of " \r" and its "\r\n> " (6 bytes), the echo of
    // the command up to its CR, the receiver's NAK, then the ACK of block 1: damaged.
    const std::size_t ackOfBlock1 = 2 + 4 + (kCommand.size() - 1) + 1;
    // 2 + 4 + 28 + 1 = 35 bytes come back first. Counted from 0, byte 35 is therefore the ACK
    // itself; a change to the command's text moves it, which is why it is computed.
    options.relayOptions.damageAt = {"b2a:" + std::to_string(ackOfBlock1)};
    SendRig rig(options);
    rig.request.timing.replyWaitMs = 1000;
    const std::string csub = rig::RandomBytes(300, 6);
    WriteFile(rig.dir.File("src/x_CSub.bas"), csub);
    EXPECT_EQ(rig.Send(), SendOutcome::Done);
    ASSERT_TRUE(rig.standIn->WaitForEvent("receiver cmm2", 10000));
    // Block 1 is in the file only once: in XMODEM a repeated block number marks a duplicate, which
    // the receiver acknowledges but does not store.
    EXPECT_EQ(rig.Received("x_CSub.bas"), csub + std::string(84, '\0'));
    const std::string raw = rig.standIn->Raw();
    const std::string block1 = ExpectedBlock(1, csub.substr(0, 128));
    const std::size_t firstBlock = 3 + kCommand.size();
    EXPECT_EQ(raw.substr(firstBlock, 132), block1);
    EXPECT_EQ(raw.substr(firstBlock + 132, 132), block1) << "no ACK came: the block went again";
    // Four blocks crossed the line, but the repeated one is counted once.
    EXPECT_EQ(rig.last.packetCount, 3);
}

TEST(SendData, CancelDuringTheTransferSendsCanAndEndsWithinOneStopDelay) {
    LineOptions options;
    options.relay = true;
    // At ten bits per byte this is about 960 bytes a second, or 0.14 seconds for each block. 20000
    // bytes need 157 blocks and more than 20 seconds, so the cancel falls well inside the
    // transfer.
    options.relayOptions.baud = 9600;
    SendRig rig(options);
    WriteFile(rig.dir.File("src/x_CSub.bas"), rig::RandomBytes(20000, 7));
    std::thread user([&] {
        // "Packet 4" is shown once block 3 has been accepted, so the transfer is under way by
        // then.
        rig::WaitUntil([&] { return rig.ui.recorder.Has("status:Sending.Packet 4"); }, 20000);
        rig.ui.loop.RequestCancel();
    });
    EXPECT_EQ(rig.Send(), SendOutcome::Cancelled);
    user.join();
    EXPECT_EQ(rig.ui.mainMessages, std::vector<std::string>{send_text::kUserCancelled});
    EXPECT_TRUE(rig.ui.errorBoxes.empty());
    EXPECT_TRUE(rig.ui.recorder.Has("status:Termination Initiated.."));
    EXPECT_FALSE(rig.ui.recorder.Has("status:Termination Complete ..Shutting Down !!"))
        << "the worker had ended before the first stop delay was over";
    // Send may return while the last bytes are still crossing the slow line, so wait until the
    // receiver has seen the CAN.
    ASSERT_TRUE(rig.standIn->WaitForEvent("receiver cmm2 x_CSub.bas cancelled", 10000));
    const std::string raw = rig.standIn->Raw();
    ASSERT_FALSE(raw.empty());
    EXPECT_EQ(raw.back(), '\x18');
}

TEST(SendData, APortThatVanishesMidTransferGivesAClearErrorAndNoHang) {
    LineOptions options;
    options.relay = true;
    // Slow enough that most of the 157 blocks are still to come when the port goes away.
    options.relayOptions.baud = 9600;
    SendRig rig(options);
    WriteFile(rig.dir.File("src/x_CSub.bas"), rig::RandomBytes(20000, 8));
    std::thread unplug([&] {
        // Acts once block 2 has been accepted, so the loss hits a running transfer and not the
        // opening of the port.
        rig::WaitUntil([&] { return rig.ui.recorder.Has("status:Sending.Packet 3"); }, 20000);
        rig.tool->Kill();
    });
    // A lost port counts as Failed, not Cancelled, and it is reported in a single error box rather
    // than one for each try.
    EXPECT_EQ(rig.Send(), SendOutcome::Failed);
    unplug.join();
    ASSERT_EQ(rig.ui.errorBoxes.size(), 1u);
    // Only the beginning is compared, which leaves room for details after the fixed text.
    EXPECT_EQ(rig.ui.errorBoxes[0].rfind(send_text::kPortLost, 0), 0u) << rig.ui.errorBoxes[0];
    EXPECT_FALSE(rig.ui.recorder.Has("status:Done !!"));
}

}  // namespace
}  // namespace tarnwick
