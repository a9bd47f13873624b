// The XMODEM sender on its own, through socat ptys: against lrzsz `rx -X` and against the
// CMM2 stand-in's receiver, with its events as a front end gets them.
#include "serial/xmodem_sender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "rig.h"
#include "send_rig.h"
#include "serial/send_data_texts.h"

namespace tarnwick {
namespace {

using test::ExpectedBlock;
using test::ReadFile;
using test::TempFolder;

// Data from memory, handed out in pieces of at most `piece` bytes.
class MemorySource final : public XmodemSource {
public:
    explicit MemorySource(std::string data, std::size_t piece = 128) : data_(std::move(data)), piece_(piece) {}
    std::optional<std::size_t> Read(std::uint8_t* out, std::size_t max) override {
        if (failAt >= 0 && pos_ >= static_cast<std::size_t>(failAt)) return std::nullopt;
        const std::size_t n = std::min({max, piece_, data_.size() - pos_});
        std::copy_n(data_.data() + pos_, n, out);
        pos_ += n;
        return n;
    }
    long failAt = -1;  // the data cannot be read from this offset on

private:
    std::string data_;
    std::size_t piece_;
    std::size_t pos_ = 0;
};

// The sender's end of a pty pair, opened before the receiver starts (so that its first
// NAK is not lost), and what it reported.
struct SenderLine {
    TempFolder dir{"serial"};
    rig::PtyPair pair{dir.File("tool"), dir.File("far")};
    SerialChannel line{platform::MakeSerialPort()};
    std::vector<TransferEvent> events;
    SenderLine() {
        std::filesystem::create_directories(dir.File("rx"));
        EXPECT_EQ(line.Open(pair.A(), {.baudRate = 115200}), SerialResult::Ok);
        line.Start();
    }
    ~SenderLine() { line.Close(); }
    XmodemOutcome Send(XmodemSource& source, XmodemSender::StopCheck stop = {}, XmodemTiming timing = {}) {
        XmodemSender sender(
            line, source, std::move(stop), [this](const TransferEvent& e) { events.push_back(e); }, timing);
        return sender.Send();
    }
    std::vector<TransferStage> Stages() const {
        std::vector<TransferStage> stages;
        for (const auto& e : events) stages.push_back(e.stage);
        return stages;
    }
};

TEST(XmodemBlock, LayoutNumberInverseFillAndChecksum) {
    struct Case {
        std::uint8_t number;
        std::string data;
    };
    const Case cases[] = {{1, "ABC"}, {255, std::string(128, '\xff')}, {0, ""}, {7, std::string(128, 'a')}};
    for (const auto& c : cases) {
        const std::string block = MakeXmodemBlock(c.number, c.data);
        ASSERT_EQ(block.size(), 132u);
        EXPECT_EQ(block, ExpectedBlock(c.number, c.data)) << int(c.number);
        EXPECT_EQ(static_cast<std::uint8_t>(block[1]) + static_cast<std::uint8_t>(block[2]), 255);
    }
    EXPECT_EQ(static_cast<std::uint8_t>(MakeXmodemBlock(0, "")[2]), 0xFF);
    EXPECT_EQ(static_cast<std::uint8_t>(MakeXmodemBlock(1, "\x01\x02")[131]), 3);
}

// 260 blocks: the block number wraps from 255 to 0 on the line, and rx must still take them.
TEST(XmodemSender, LrzszRxReceivesEveryBlockAndTheEventsCountThem) {
    if (!rig::Have("rx")) GTEST_SKIP() << "lrzsz is not installed";
    SenderLine s;
    const std::string data = rig::RandomBytes(260 * 100 - 77, 31);
    rig::Child rx(
        {"sh", "-c",
         "cd '" + s.dir.File("rx") + "' && exec rx -X got.bin <'" + s.pair.B() + "' >'" + s.pair.B() + "' 2>rx.log"});
    // rx asks with a NAK once it runs; the sender takes 100 ms of quiet as a go-ahead too,
    // which would be too soon for a receiver still starting.
    ASSERT_TRUE(rig::WaitUntil([&] { return s.line.UnreadCount() > 0; }, 10000)) << "rx sent no NAK";
    MemorySource source(data, 100);  // short pieces: each still fills a block of its own
    const XmodemOutcome outcome = s.Send(source);
    EXPECT_EQ(outcome.end, XmodemEnd::Delivered);
    EXPECT_EQ(rx.Wait(), 0) << ReadFile(s.dir.File("rx/rx.log"));
    // rx keeps whole blocks: each piece of 100 bytes was one block, filled with zeros.
    std::string expected;
    for (std::size_t i = 0; i < data.size(); i += 100) {
        std::string piece = data.substr(i, 100);
        piece.resize(128, '\0');
        expected += piece;
    }
    EXPECT_TRUE(ReadFile(s.dir.File("rx/got.bin")) == expected);

    const std::uint32_t blocks = static_cast<std::uint32_t>((data.size() + 99) / 100);
    EXPECT_EQ(outcome.delivered, blocks);
    ASSERT_GE(s.events.size(), 3u);
    EXPECT_EQ(s.events.front().stage, TransferStage::Sending);
    EXPECT_EQ(s.events.back().stage, TransferStage::Done);
    EXPECT_EQ(s.events.back().bytesSent, data.size());
    // Blocks in order; a repeat (a busy machine may make rx ask again) is counted where it
    // happened, and every later event carries the count.
    std::uint32_t expectBlock = 1, repeats = 0;
    for (const auto& e : s.events) {
        if (e.stage == TransferStage::Retrying) {
            EXPECT_EQ(e.block, expectBlock);
            ++repeats;
        }
        EXPECT_EQ(e.retries, repeats);
        if (e.stage != TransferStage::Delivered) continue;
        EXPECT_EQ(e.block, expectBlock++);
        EXPECT_EQ(e.bytesSent, std::min<std::uint64_t>(std::uint64_t{e.block} * 100, data.size()));
    }
    EXPECT_EQ(expectBlock - 1, blocks);
}

// Each way a transfer can end early, against the CMM2 stand-in's receiver, which keeps
// every byte it reads from the line.
TEST(XmodemSender, EndsEarlyWithTheRightOutcomeAndTellsTheReceiver) {
    struct Case {
        const char* label;
        bool reject;         // the receiver refuses every block
        long sourceFailsAt;  // -1: the data reads to its end
        int stopAfter;       // stop once this many blocks were delivered; -1: never
        XmodemEnd end;
        std::uint32_t refusals;
        bool canLast;  // the last byte on the line is CAN
    };
    const Case cases[] = {
        // Refused on each of 3 tries: rejected, with the count, and a CAN.
        {"rejected", true, -1, -1, XmodemEnd::Rejected, 3, true},
        // A stop once the second block is reported (which is while the third is on the
        // wire): a CAN, the third never counted, and no further block.
        {"stopped", false, -1, 2, XmodemEnd::Stopped, 0, true},
        // The data cannot be read after block 1: no CAN (the receiver times out by itself).
        {"source failed", false, 128, -1, XmodemEnd::SourceFailed, 0, false},
    };
    for (const auto& c : cases) {
        SenderLine s;
        rig::StandInOptions options;
        options.reject = c.reject;
        rig::StandIn standIn(s.pair.B(), s.dir.Path().string(), options);
        const std::string command = "XMODEM RECEIVE \"x.bin\"\r\n";
        ASSERT_EQ(s.line.Write(command.data(), static_cast<std::uint32_t>(command.size())), SerialResult::Ok);
        // The console's echo of the command (without its LF), then the receiver's NAK.
        ASSERT_TRUE(rig::WaitUntil([&] { return s.line.UnreadCount() >= static_cast<int>(command.size()); }, 5000));
        MemorySource source(rig::RandomBytes(1000, 32));
        source.failAt = c.sourceFailsAt;
        // The sender asks on its own thread, after each event it reported.
        const auto stop = [&] {
            return c.stopAfter >= 0 && !s.events.empty() && s.events.back().stage == TransferStage::Delivered &&
                   s.events.back().block >= static_cast<std::uint32_t>(c.stopAfter);
        };
        const XmodemOutcome outcome = s.Send(source, stop, {.replyWaitMs = 2000, .tries = 3});
        EXPECT_EQ(outcome.end, c.end) << c.label;
        EXPECT_EQ(outcome.refusals, c.refusals) << c.label;
        if (c.end == XmodemEnd::Rejected) {
            EXPECT_EQ(outcome.block, 1u) << c.label;
            EXPECT_EQ(s.Stages(), (std::vector<TransferStage>{TransferStage::Sending, TransferStage::Retrying,
                                                              TransferStage::Retrying}))
                << c.label;
            EXPECT_EQ(s.events.back().retries, 2u) << c.label;
        }
        if (c.canLast) {
            ASSERT_TRUE(standIn.WaitForEvent("receiver cmm2 x.bin cancelled", 5000)) << c.label;
            EXPECT_EQ(standIn.Raw().back(), '\x18') << c.label;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_NE(standIn.Raw().back(), '\x18') << c.label;
        }
        if (c.end == XmodemEnd::Stopped) {
            EXPECT_EQ(outcome.delivered, 2u) << c.label;
        }
    }
}

// A board that takes XMODEM RECEIVE but starts no receiver: it says nothing more, or one
// stray NAK and then nothing. Either ends as NotStarted, with a CAN, after the waits the
// timing gives (short here), never after every try of the first block.
TEST(XmodemSender, ABoardThatStartsNoReceiverIsNotStarted) {
    for (const char* receiver : {"deaf", "nak-once"}) {
        SCOPED_TRACE(receiver);
        SenderLine s;
        rig::StandInOptions options;
        options.receiver = receiver;
        rig::StandIn standIn(s.pair.B(), s.dir.Path().string(), options);
        const std::string command = "XMODEM RECEIVE \"x.bin\"\r\n";
        ASSERT_EQ(s.line.Write(command.data(), static_cast<std::uint32_t>(command.size())), SerialResult::Ok);
        // The console's echo of the command, without its LF.
        ASSERT_TRUE(rig::WaitUntil([&] { return s.line.UnreadCount() >= static_cast<int>(command.size()) - 1; }, 5000));
        MemorySource source(rig::RandomBytes(1000, 33));
        const XmodemOutcome outcome =
            s.Send(source, {}, {.replyWaitMs = 10000, .tries = 10, .startWaitMs = 1500, .firstBlockReplyMs = 700});
        EXPECT_EQ(outcome.end, XmodemEnd::NotStarted);
        EXPECT_EQ(outcome.delivered, 0u);
        // The stray NAK let the first block go, twice, with no answer; the deaf one got none.
        EXPECT_EQ(s.Stages().size(), std::string(receiver) == "deaf" ? 0u : 2u) << ::testing::PrintToString(s.Stages());
        ASSERT_TRUE(rig::WaitUntil([&] { return !standIn.Raw().empty() && standIn.Raw().back() == '\x18'; }, 5000));
    }
}

// A refusal is a NAK; silence is counted apart, and the message says both.
TEST(XmodemSender, RefusalsAndSilencesAreToldApart) {
    EXPECT_EQ(send_text::RejectedBlock(1, 3, 0, 10), "CMM2 Rejected block 1: refused 3 of 10 tries!!");
    EXPECT_EQ(send_text::RejectedBlock(7, 1, 9, 10), "CMM2 Rejected block 7: refused 1 of 10 tries, no answer to 9!!");
}

}  // namespace
}  // namespace tarnwick
