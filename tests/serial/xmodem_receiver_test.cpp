// The XMODEM receiver on its own, through socat ptys: against lrzsz `sz --xmodem` (a
// sender written by others, with its own fill byte and cancel) and against the CMM2
// stand-in's XMODEM SEND (the firmware's: NAK start, zeros in the last block).
#include "serial/xmodem_receiver.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "rig.h"
#include "serial/xmodem_sender.h"
#include "support.h"

namespace tarnwick {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

class MemorySink final : public XmodemSink {
public:
    bool Write(const std::uint8_t* data, std::size_t length) override {
        if (failAfter >= 0 && bytes.size() >= static_cast<std::size_t>(failAfter)) return false;
        bytes.append(reinterpret_cast<const char*>(data), length);
        return true;
    }
    std::string bytes;
    long failAfter = -1;  // the disk is full from this many bytes on
};

// The receiver's end of a pty pair; the sender goes on the far end (behind a relay when
// the line is to damage bytes).
struct ReceiverLine {
    TempFolder dir{"serial"};
    rig::PtyPair pair{dir.File("tool"), dir.File("far")};
    std::unique_ptr<rig::PtyPair> beyond;
    std::unique_ptr<rig::Relay> relay;
    SerialChannel line{platform::MakeSerialPort()};
    explicit ReceiverLine(const std::vector<std::string>& damageAt = {}) {
        if (!damageAt.empty()) {
            beyond = std::make_unique<rig::PtyPair>(dir.File("near"), dir.File("sender"));
            rig::RelayOptions options;
            options.damageAt = damageAt;
            relay = std::make_unique<rig::Relay>(pair.B(), beyond->A(), dir.Path().string(), options);
        }
        EXPECT_EQ(line.Open(pair.A(), {.baudRate = 115200}), SerialResult::Ok);
        line.Start();
    }
    ~ReceiverLine() { line.Close(); }
    std::string SenderPort() const { return beyond ? beyond->B() : pair.B(); }
    // lrzsz's sender on the far end, started after our end is open.
    rig::Child Sz(const std::string& file) {
        return rig::Child({"sh", "-c", "exec sz --xmodem -q \"$0\" <\"$1\" >\"$1\"", file, SenderPort()}, "",
                          dir.File("sz.err"));
    }
};

std::size_t WholeBlocks(std::size_t n) { return (n + 127) / 128 * 128; }

TEST(XmodemReceiver, TakesWhatSzSendsWhateverItsLength) {
    if (!rig::Have("sz")) GTEST_SKIP() << "lrzsz is not installed";
    // A part block, exact blocks, one byte past, and more than 255 blocks (the number wraps).
    for (const std::size_t length : {1u, 127u, 128u, 129u, 40000u}) {
        SCOPED_TRACE(length);
        ReceiverLine r;
        const std::string data = rig::RandomBytes(length, static_cast<unsigned>(length));
        WriteFile(r.dir.File("data.bin"), data);
        rig::Child sz = r.Sz(r.dir.File("data.bin"));
        MemorySink sink;
        XmodemReceiver receiver(r.line, sink, {});
        const XmodemReceiveOutcome outcome = receiver.Receive();
        EXPECT_EQ(outcome.end, XmodemReceiveEnd::Received);
        EXPECT_EQ(outcome.blocks, WholeBlocks(length) / 128);
        ASSERT_EQ(sink.bytes.size(), WholeBlocks(length));
        EXPECT_EQ(sink.bytes.substr(0, length), data);
        EXPECT_EQ(sz.Wait(), 0) << ReadFile(r.dir.File("sz.err"));
    }
}

// Bytes damaged on the way: in a block's data, in its number, and its SOH itself. Each
// block is asked for again and the data arrives whole.
TEST(XmodemReceiver, AsksAgainForDamagedBlocks) {
    if (!rig::Have("sz")) GTEST_SKIP() << "lrzsz is not installed";
    ReceiverLine r({"b2a:40", "b2a:133", "b2a:264"});
    const std::string data = rig::RandomBytes(1000, 5);
    WriteFile(r.dir.File("data.bin"), data);
    rig::Child sz = r.Sz(r.dir.File("data.bin"));
    MemorySink sink;
    XmodemReceiver receiver(r.line, sink, {}, {.purgeQuietMs = 300});
    const XmodemReceiveOutcome outcome = receiver.Receive();
    EXPECT_EQ(outcome.end, XmodemReceiveEnd::Received);
    EXPECT_GE(outcome.retries, 3u);
    EXPECT_EQ(sink.bytes.substr(0, data.size()), data);
    EXPECT_EQ(sz.Wait(), 0) << ReadFile(r.dir.File("sz.err"));
}

// Every end that is ours tells sz with CAN CAN: it gives up at once instead of sending on.
TEST(XmodemReceiver, AStopOrAFullDiskCancelsTheSender) {
    if (!rig::Have("sz")) GTEST_SKIP() << "lrzsz is not installed";
    struct Case {
        const char* what;
        bool stop;
        long failAfter;
        XmodemReceiveEnd end;
    };
    for (const Case& c : {Case{"stop", true, -1, XmodemReceiveEnd::Stopped},
                          Case{"full disk", false, 512, XmodemReceiveEnd::SinkFailed}}) {
        SCOPED_TRACE(c.what);
        ReceiverLine r;
        WriteFile(r.dir.File("data.bin"), rig::RandomBytes(60000, 6));
        rig::Child sz = r.Sz(r.dir.File("data.bin"));
        MemorySink sink;
        sink.failAfter = c.failAfter;
        std::uint32_t blocks = 0;
        XmodemReceiver receiver(r.line, sink, [&] { return c.stop && blocks >= 3; });
        receiver.OnProgress([&](std::uint32_t taken, std::uint64_t) { blocks = taken; });
        const XmodemReceiveOutcome outcome = receiver.Receive();
        EXPECT_EQ(outcome.end, c.end);
        EXPECT_LT(outcome.blocks, 60000u / 128);
        ASSERT_TRUE(rig::WaitUntil([&] { return !sz.Running(); }, 30000)) << "sz still sends";
    }
}

TEST(XmodemReceiver, ASenderThatCancelsEndsTheTransfer) {
    if (!rig::Have("sz")) GTEST_SKIP() << "lrzsz is not installed";
    ReceiverLine r;
    WriteFile(r.dir.File("data.bin"), rig::RandomBytes(200000, 7));
    rig::Child sz = r.Sz(r.dir.File("data.bin"));
    MemorySink sink;
    XmodemReceiver receiver(r.line, sink, {});
    bool signalled = false;
    // sz cancels on SIGTERM with ten CANs and ten backspaces, but then puts its tty
    // settings back with a flush that can throw them away before they are read (about
    // every other run). So sz is stopped where it is, mid-block or not, and its cancel
    // sequence is written on its line: every run sees a sender that gives up mid-transfer.
    receiver.OnProgress([&](std::uint32_t taken, std::uint64_t) {
        if (taken == 5 && !signalled) {
            ::kill(sz.Pid(), SIGSTOP);
            const int far = ::open(r.SenderPort().c_str(), O_WRONLY | O_NOCTTY);
            ASSERT_GE(far, 0);
            const std::string cancel = std::string(10, '\x18') + std::string(10, '\b');
            EXPECT_EQ(::write(far, cancel.data(), cancel.size()), static_cast<ssize_t>(cancel.size()));
            ::close(far);
            signalled = true;
        }
    });
    EXPECT_EQ(receiver.Receive().end, XmodemReceiveEnd::SenderCancelled);
    ::kill(sz.Pid(), SIGKILL);
}

// The far end as a raw pty: what our receiver sent, and what the "board" says.
struct QuietFarEnd {
    ReceiverLine r;
    SerialChannel far{platform::MakeSerialPort()};
    QuietFarEnd() {
        EXPECT_EQ(far.Open(r.pair.B(), {.baudRate = 115200}), SerialResult::Ok);
        far.Start();
    }
    ~QuietFarEnd() { far.Close(); }
    std::string Heard() {
        std::string bytes;
        while (far.UnreadCount() > 0) far.ReadCount(bytes, far.UnreadCount(), 100);
        return bytes;
    }
};

TEST(XmodemReceiver, NobodySendingIsGivenUpAfterTheStartNaks) {
    QuietFarEnd end;
    MemorySink sink;
    XmodemReceiver receiver(end.r.line, sink, {}, {.nakIntervalMs = 150, .startNaks = 3});
    const XmodemReceiveOutcome outcome = receiver.Receive();
    EXPECT_EQ(outcome.end, XmodemReceiveEnd::NoSender);
    EXPECT_EQ(outcome.naks, 3u);
    ASSERT_TRUE(rig::WaitUntil([&] { return end.far.UnreadCount() >= 5; }, 5000));
    EXPECT_EQ(end.Heard(), "\x15\x15\x15\x18\x18");
}

// A board that refuses (no such file) prints its error and its prompt instead of blocks:
// the chatter check sees it, and nothing more than the first NAK went out.
TEST(XmodemReceiver, TheChatterCheckEndsAWaitThatNoBlockWillEnd) {
    QuietFarEnd end;
    MemorySink sink;
    std::string chatter;
    XmodemReceiver receiver(end.r.line, sink, {});
    receiver.OnChatter([&](std::string_view bytes) {
        chatter += bytes;
        return chatter.ends_with("\r\n> ");
    });
    const std::string refusal = "\r\nCould not find the file\r\n> ";
    ASSERT_EQ(end.far.Write(refusal.data(), static_cast<std::uint32_t>(refusal.size())), SerialResult::Ok);
    const XmodemReceiveOutcome outcome = receiver.Receive();
    EXPECT_EQ(outcome.end, XmodemReceiveEnd::NotStarted);
    EXPECT_EQ(chatter, refusal);
    ASSERT_TRUE(rig::WaitUntil([&] { return end.far.UnreadCount() >= 1; }, 5000));
    EXPECT_EQ(end.Heard(), "\x15");
}

// The stand-in's XMODEM SEND, typed as a user types it: the echo is chatter, the file
// comes in whole blocks with zeros after it.
TEST(XmodemReceiver, TakesTheBoardsXmodemSend) {
    TempFolder dir("serial");
    std::filesystem::create_directories(dir.Path() / "drive");
    rig::PtyPair pair(dir.File("tool"), dir.File("board"));
    rig::StandInOptions options;
    options.drive = dir.File("drive");
    rig::StandIn board(pair.B(), dir.Folder(), options);
    const std::string data = rig::RandomBytes(300, 8);
    WriteFile(dir.File("drive/DATA.BIN"), data);
    SerialChannel line(platform::MakeSerialPort());
    ASSERT_EQ(line.Open(pair.A(), {.baudRate = 115200}), SerialResult::Ok);
    line.Start();
    const std::string command = "XMODEM SEND \"DATA.BIN\"\r";
    ASSERT_EQ(line.Write(command.data(), static_cast<std::uint32_t>(command.size())), SerialResult::Ok);
    ASSERT_TRUE(board.WaitForEvent("cmd XMODEM SEND", 5000));
    MemorySink sink;
    XmodemReceiver receiver(line, sink, {});
    EXPECT_EQ(receiver.Receive().end, XmodemReceiveEnd::Received);
    EXPECT_EQ(sink.bytes, data + std::string(84, '\0'));
    EXPECT_TRUE(board.WaitForEvent("sender DATA.BIN ok 3", 5000));
    line.Close();
}

}  // namespace
}  // namespace tarnwick
