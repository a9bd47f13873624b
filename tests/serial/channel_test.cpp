// The receive buffer and the serial channel, on real ptys.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/posix/serial_termios.h"
#include "rig.h"
#include "serial/serial_channel.h"
#include "support.h"

namespace tarnwick {
namespace {

using test::TempFolder;
using test::WriteFile;

using namespace std::chrono_literals;

// A pty whose master end the test holds: what it writes arrives on the channel's port.
struct Pty {
    // The test holds the slave end open too. Line settings set by the channel are read back
    // through it, and on Linux a master whose slave ends are all closed reads EIO, so this also
    // keeps the pty usable across a channel's Close and reopening.
    int master = -1, slave = -1;
    std::string name;
    Pty() {
        char buf[128];
        // openpty writes the slave's path into buf without being told its size, so buf must stay
        // large enough for a device path. If this throws, the destructor does not run, and a
        // failed openpty leaves no descriptors to close.
        if (::openpty(&master, &slave, buf, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
        name = buf;
    }
    ~Pty() {
        ::close(master);
        ::close(slave);
    }
    // ASSERT_EQ needs a function returning void, and its failure leaves only Send: the calling
    // test goes on. The length check also turns a short write into a failure.
    void Send(const std::string& bytes) const {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    }
    // What the channel wrote, waiting up to `ms` for it.
    std::string Received(int ms = 300) const {
        std::string out;
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        // The predicate stays false on purpose, so the wait runs its full time and gathers
        // whatever comes. An empty result therefore means that nothing arrived in the whole
        // window, not that the first look was too early. The master stays non-blocking afterwards.
        rig::WaitUntil(
            [&] {
                char buf[256];
                ssize_t n;
                while ((n = ::read(master, buf, sizeof buf)) > 0) out.append(buf, n);
                return false;
            },
            ms);
        return out;
    }
};

// Opens and starts a channel in the order it needs: Start comes after a successful Open. A failed
// Open is recorded with EXPECT_EQ, since ASSERT_EQ cannot be used in a function that returns a
// value.
std::unique_ptr<SerialChannel> StartedChannel(const Pty& pty) {
    auto channel = std::make_unique<SerialChannel>(platform::MakeSerialPort());
    EXPECT_EQ(channel->Open(pty.name, {.baudRate = 115200}), SerialResult::Ok);
    channel->Start();
    return channel;
}

TEST(SerialBuffer, TakeUntilStopsAtTheDelimiterAndKeepsTheRest) {
    ReceiveBuffer buffer;
    AutoResetEvent event;
    const std::uint8_t bytes[] = {0x41, 0x15, 0x42};
    // Append is called with the lock held, while TakeUntil and Take below are called without it.
    buffer.Lock();
    buffer.Append(bytes, 3);
    buffer.Unlock();
    // The test plays the reader's part and sets the event by hand, so that the checks below can
    // tell a reset event from one that was never set.
    event.Set();
    std::string out;
    // The delimiter is taken along with the bytes before it: of the three stored bytes two move to
    // out, which leaves the read position at 2 and one byte unread.
    EXPECT_TRUE(buffer.TakeUntil(out, 0x15, event));
    EXPECT_EQ(out, "A\x15");
    EXPECT_EQ(buffer.Unread(), 1);
    EXPECT_EQ(buffer.ReadPos(), 2);
    EXPECT_TRUE(event.IsSet()) << "bytes remain: the event stays as it was";
    // Taking the last byte empties the buffer and resets the event.
    EXPECT_EQ(buffer.Take(out, 5, event), 1);
    // Take appends to out, so the bytes from TakeUntil are still in front. The literal is split
    // because "\x15B" would be read as one hex escape.
    EXPECT_EQ(out,
              "A\x15"
              "B");
    // Emptying the buffer also rewinds it: the position goes from 2 back to 0 and the three stored
    // bytes are dropped, instead of the position moving on to 3.
    EXPECT_EQ(buffer.Unread(), 0);
    EXPECT_EQ(buffer.ReadPos(), 0);
    EXPECT_EQ(buffer.StoredBytes(), 0u);
    EXPECT_FALSE(event.IsSet());
}

TEST(SerialBuffer, TakeAndTakeUntilOnTables) {
    struct Case {
        std::string stored;
        int max;  // -1: TakeUntil 0x06
        std::string taken;
        bool found;
        int unreadAfter;
    };
    // Asking for more than is stored yields what there is, and an empty buffer yields nothing.
    // With two delimiters in a row TakeUntil stops after the first and leaves the second unread.
    const Case cases[] = {
        {"", 4, "", false, 0},
        {"abc", 2, "ab", true, 1},
        {"abc", 9, "abc", true, 0},
        {"", -1, "", false, 0},
        {"xy", -1, "xy", false, 0},  // no delimiter: all moved, not found
        {std::string("a\x06\x06", 3), -1, std::string("a\x06", 2), true, 1},
    };
    for (const auto& c : cases) {
        ReceiveBuffer buffer;
        AutoResetEvent event;
        buffer.Lock();
        buffer.Append(reinterpret_cast<const std::uint8_t*>(c.stored.data()), static_cast<int>(c.stored.size()));
        buffer.Unlock();
        std::string out;
        // Only the TakeUntil rows check found. For Take, the returned count is compared with the
        // length of the expected bytes.
        if (c.max >= 0) {
            EXPECT_EQ(buffer.Take(out, c.max, event), static_cast<int>(c.taken.size())) << c.stored;
        } else {
            EXPECT_EQ(buffer.TakeUntil(out, 0x06, event), c.found) << c.stored;
        }
        EXPECT_EQ(out, c.taken) << c.stored;
        EXPECT_EQ(buffer.Unread(), c.unreadAfter) << c.stored;
        // Holds after partial and complete takes alike: "abc" with 2 taken gives 2 + 1 = 3 stored,
        // and with all taken gives 0 + 0 = 0 because the buffer is rewound.
        EXPECT_EQ(buffer.ReadPos() + buffer.Unread(), static_cast<int>(buffer.StoredBytes())) << "invariant";
    }
}

TEST(SerialChannel, OpenOfAMissingPortFailsAndStartsNoReader) {
    TempFolder dir{"serial"};
    SerialChannel channel(platform::MakeSerialPort());
    EXPECT_EQ(channel.Open(dir.File("no-such-port"), {.baudRate = 115200}), SerialResult::PortFailed);
    EXPECT_EQ(channel.State(), ChannelState::Closed);
    EXPECT_FALSE(channel.ReaderRunning());
    // The error text must name the port, so that the user can see which one failed.
    EXPECT_NE(channel.PortError().find("no-such-port"), std::string::npos);
}

TEST(SerialChannel, OpenRefusesBaudZeroAndANonSerialFile) {
    TempFolder dir{"serial"};
    WriteFile(dir.File("plain"), "x");
    Pty pty;
    SerialChannel channel(platform::MakeSerialPort());
    // The pty itself is fine here, so the refusal can only come from the rate. The plain file
    // below is the opposite case: a good rate on something that is not a serial line.
    EXPECT_EQ(channel.Open(pty.name, {.baudRate = 0}), SerialResult::PortFailed);
    EXPECT_EQ(channel.Open(dir.File("plain"), {.baudRate = 115200}), SerialResult::PortFailed);
    EXPECT_EQ(channel.State(), ChannelState::Closed);
    // A port that is open refuses a second open, so a descriptor leaked by the baud 0 attempt
    // would make this one fail.
    EXPECT_EQ(channel.Open(pty.name, {.baudRate = 115200}), SerialResult::Ok)
        << "nothing was left open by the failures";
    channel.Close();
}

TEST(SerialChannel, TheSevenRatesAnd8N1AreSetOnTheLine) {
    for (unsigned baud : {9600u, 19200u, 38400u, 57600u, 115200u, 128000u, 256000u}) {
        Pty pty;
        SerialChannel channel(platform::MakeSerialPort());
        ASSERT_EQ(channel.Open(pty.name, {.baudRate = baud}), SerialResult::Ok) << baud;
        unsigned in = 0, out = 0;
        // The settings belong to the terminal and not to one descriptor, so the test's own slave
        // descriptor sees what the channel set. The rate is compared as a plain number because
        // 128000 and 256000 have no constant among the usual termios rates.
        ASSERT_TRUE(posix::ReadBaud(pty.slave, in, out));
        EXPECT_EQ(out, baud);
        EXPECT_EQ(in, baud);
        termios t{};
        ASSERT_EQ(::tcgetattr(pty.slave, &t), 0);
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        // No PARENB means no parity and no CSTOPB means one stop bit; with CS8 above, that is 8N1.
        EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u) << "raw bytes: 0x11, 0x13 and CR pass unchanged";
        // ICANON would hold bytes back until a line end, and ECHO would send each received byte
        // back to the other side.
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
        channel.Close();
    }
}

// The refusal lasts only as long as the first channel has the port: after its Close the same
// second channel opens it.
TEST(SerialChannel, ASecondOpenOfTheSamePortIsRefused) {
    Pty pty;
    SerialChannel first(platform::MakeSerialPort());
    SerialChannel second(platform::MakeSerialPort());
    ASSERT_EQ(first.Open(pty.name, {.baudRate = 115200}), SerialResult::Ok);
    EXPECT_EQ(second.Open(pty.name, {.baudRate = 115200}), SerialResult::PortFailed);
    first.Close();
    EXPECT_EQ(second.Open(pty.name, {.baudRate = 115200}), SerialResult::Ok);
    second.Close();
}

TEST(SerialChannel, NothingMovesBeforeStart) {
    Pty pty;
    SerialChannel channel(platform::MakeSerialPort());
    ASSERT_EQ(channel.Open(pty.name, {.baudRate = 115200}), SerialResult::Ok);
    EXPECT_EQ(channel.State(), ChannelState::Opened);
    EXPECT_EQ(channel.Write("abc", 3), SerialResult::WrongState);
    std::string out;
    EXPECT_EQ(channel.ReadCount(out, 1, 10), SerialResult::WrongState);
    EXPECT_EQ(channel.ReadUntil(out, 0x15), SerialResult::WrongState);
    // Bytes that come while the channel is only Opened are thrown away.
    pty.Send("old");
    // Gives the bytes time to reach the port while the channel is still only Opened. Without the
    // pause they might arrive after Start and rightly be read.
    std::this_thread::sleep_for(200ms);
    channel.Start();
    EXPECT_EQ(channel.UnreadCount(), 0);
    EXPECT_EQ(pty.Received(), "") << "nothing was written";
    pty.Send("new");
    // Also catches old bytes that turn up late: the read would then return "old" instead of "new".
    ASSERT_EQ(channel.ReadCount(out, 3, 2000), SerialResult::Ok);
    EXPECT_EQ(out, "new");
    channel.Close();
}

// The end of an earlier session (a board's last prompt) must not pass for an answer.
TEST(SerialChannel, BytesThatCameBeforeOpenAreNotRead) {
    Pty pty;
    pty.Send("\r\n> ");
    auto channel = StartedChannel(pty);
    std::string out;
    // The time-out shows that the early bytes are gone. The "A" that follows shows that the
    // channel does read, so the silence was not that of a dead one.
    EXPECT_EQ(channel->ReadCount(out, 1, 300), SerialResult::TimedOut);
    pty.Send("A");
    EXPECT_EQ(channel->ReadCount(out, 1, 2000), SerialResult::Ok);
    EXPECT_EQ(out, "A");
    channel->Close();
}

TEST(SerialChannel, WriteAndReadCountOnAStartedChannel) {
    Pty pty;
    auto channel = StartedChannel(pty);
    // These are bytes that a terminal not in raw mode may swallow or change: flow control, CR, LF,
    // zero and 0xff. The length is given because the string holds a zero byte.
    const std::string bytes("\x01\x11\x13\r\n\x00\xff", 7);
    EXPECT_EQ(channel->Write(bytes.data(), 7), SerialResult::Ok);
    EXPECT_EQ(pty.Received(), bytes);
    pty.Send(bytes);
    std::string out;
    ASSERT_EQ(channel->ReadCount(out, 7, 2000), SerialResult::Ok);
    EXPECT_EQ(out, bytes);
    // A silent line: a time-out and nothing.
    EXPECT_EQ(channel->ReadCount(out, 1, 100), SerialResult::TimedOut);
    // out still held the seven bytes of the read before, so this shows that a time-out clears it.
    EXPECT_TRUE(out.empty());
    // A partial answer is lost with the time-out.
    pty.Send("ab");
    // Two bytes come where three are asked for. They are taken from the buffer but not handed
    // over, so the next read starts clean and not in the middle of an old answer.
    EXPECT_EQ(channel->ReadCount(out, 3, 300), SerialResult::TimedOut);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(channel->UnreadCount(), 0);
    channel->Close();
}

TEST(SerialChannel, ReadUntilTakesUpToTheDelimiterAndLeavesTheRest) {
    Pty pty;
    auto channel = StartedChannel(pty);
    pty.Send(
        "A\x15"
        "B");
    // Waits until all three bytes are in the buffer. Otherwise the last one might still be on its
    // way, and the count of 1 below would depend on timing.
    ASSERT_TRUE(rig::WaitUntil([&] { return channel->UnreadCount() == 3; }, 2000));
    std::string out;
    ASSERT_EQ(channel->ReadUntil(out, 0x15), SerialResult::Ok);
    EXPECT_EQ(out, "A\x15");
    EXPECT_EQ(channel->UnreadCount(), 1);
    channel->Close();
}

TEST(SerialChannel, ReadUntilLastsWhileBytesComeAndFailsAfterSilence) {
    Pty pty;
    auto channel = StartedChannel(pty);
    std::atomic<bool> lastSent{false};
    std::thread talker([&] {
        // Twenty bytes, 50 ms apart, keep the line busy for about a second without ever sending
        // the delimiter.
        for (int i = 0; i < 20; ++i) {
            pty.Send("x");
            std::this_thread::sleep_for(50ms);
        }
        lastSent = true;
    });
    std::string out = "stale";
    const SerialResult status = channel->ReadUntil(out, 0x15);
    // Read before the join, because after it the flag is true in any case.
    const bool endedAfterTheTalk = lastSent.load();
    talker.join();
    EXPECT_EQ(status, SerialResult::TimedOut);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(endedAfterTheTalk) << "gaps of 50 ms do not end the read";
    EXPECT_EQ(channel->UnreadCount(), 0);
    channel->Close();
}

TEST(SerialChannel, ReadUntilWithATotalLimitEndsOnABusyLine) {
    Pty pty;
    auto channel = StartedChannel(pty);
    std::atomic<bool> stop{false};
    std::thread talker([&] {
        while (!stop) {
            pty.Send("x");
            std::this_thread::sleep_for(20ms);
        }
    });
    std::string out;
    // Gaps of 20 ms never count as silence, and 0x15 never comes, so only the total limit of 500
    // ms can end this read. EXPECT_EQ is used because leaving the test here with the talker
    // unjoined would terminate the program.
    EXPECT_EQ(channel->ReadUntil(out, 0x15, 500), SerialResult::TimedOut);
    EXPECT_TRUE(out.empty());
    stop = true;
    talker.join();
    channel->Close();
}

TEST(SerialChannel, CloseEndsTheReaderAndThePortOpensAgain) {
    Pty pty;
    auto channel = StartedChannel(pty);
    EXPECT_TRUE(channel->ReaderRunning());
    channel->Close();
    EXPECT_FALSE(channel->ReaderRunning());
    EXPECT_EQ(channel->State(), ChannelState::Closed);
    // A closed channel gives WrongState, the same answer as one that is not yet started;
    // PortFailed is kept for a port that broke.
    EXPECT_EQ(channel->Write("a", 1), SerialResult::WrongState);
    EXPECT_EQ(channel->Open(pty.name, {.baudRate = 115200}), SerialResult::Ok);
    channel->Start();
    EXPECT_EQ(channel->Write("z", 1), SerialResult::Ok);
    EXPECT_EQ(pty.Received(), "z");
    channel->Close();
}

TEST(SerialChannel, APortThatVanishesEndsReadsAndWritesWithAnError) {
    TempFolder dir{"serial"};
    auto pair = std::make_unique<rig::PtyPair>(dir.File("a"), dir.File("b"));
    auto channel = std::make_unique<SerialChannel>(platform::MakeSerialPort());
    ASSERT_EQ(channel->Open(pair->A(), {.baudRate = 115200}), SerialResult::Ok);
    channel->Start();
    pair->Kill();
    // Nobody reads or writes here, so the reader must notice the loss by itself.
    ASSERT_TRUE(rig::WaitUntil([&] { return channel->PortFailed(); }, 5000));
    std::string out;
    // The 60 s limit is far longer than the test should take: a read that waited for it would be
    // plain to see.
    EXPECT_EQ(channel->ReadCount(out, 1, 60000), SerialResult::PortFailed) << "no wait on a dead port";
    EXPECT_EQ(channel->ReadUntil(out, 0x06), SerialResult::PortFailed);
    EXPECT_EQ(channel->Write("a", 1), SerialResult::PortFailed);
    EXPECT_FALSE(channel->PortError().empty());
    EXPECT_FALSE(channel->ReaderRunning());
    channel->Close();
}

// The platform's port, with its Read calls counted.
class CountingPort final : public SerialPort {
public:
    // Atomic because the channel's reader thread counts while the test thread looks.
    std::atomic<int> reads{0};
    bool Open(const std::string& name, const LineSettings& line) override { return port_->Open(name, line); }
    bool Write(const std::uint8_t* data, std::size_t length) override { return port_->Write(data, length); }
    ReadResult Read(std::uint8_t* out, std::size_t max) override {
        // Counted before the call, so that a read that is still waiting is included.
        ++reads;
        return port_->Read(out, max);
    }
    void StopWaiting() override { port_->StopWaiting(); }
    void Close() override { port_->Close(); }
    std::string LastError() const override { return port_->LastError(); }

private:
    std::unique_ptr<SerialPort> port_ = platform::MakeSerialPort();
};

// A reader that came back without a byte would be a reader that spins on a quiet line.
TEST(SerialChannel, OnAQuietLineTheReaderWaitsInOneReadPerByte) {
    Pty pty;
    auto counting = std::make_unique<CountingPort>();
    // Kept because the pointer moves into the channel, while the test still needs the counter.
    CountingPort& port = *counting;
    SerialChannel channel(std::move(counting));
    ASSERT_EQ(channel.Open(pty.name, {.baudRate = 115200}), SerialResult::Ok);
    channel.Start();
    ASSERT_TRUE(rig::WaitUntil([&] { return port.reads.load() == 1; }, 2000));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(port.reads.load(), 1) << "still in its first read";
    pty.Send("abc");
    std::string out;
    ASSERT_EQ(channel.ReadCount(out, 3, 2000), SerialResult::Ok);
    EXPECT_EQ(out, "abc");
    std::this_thread::sleep_for(300ms);
    // The first three reads return a, b and c, and the fourth waits: 3 + 1 = 4. The pause before
    // gives the reader time to enter that fourth read, and a spinning one time to show itself.
    EXPECT_EQ(port.reads.load(), 4) << "one read per byte, and one waiting for the next";
    channel.Close();
    EXPECT_FALSE(channel.ReaderRunning()) << "Close ended the waiting read";
}

TEST(SerialPort, ReadWaitsForAByteAndStopWaitingEndsIt) {
    Pty pty;
    auto port = platform::MakeSerialPort();
    ASSERT_TRUE(port->Open(pty.name, {.baudRate = 115200})) << port->LastError();
    pty.Send("xy");
    std::uint8_t buf[8] = {};
    SerialPort::ReadResult got = port->Read(buf, sizeof buf);
    ASSERT_EQ(got.end, SerialPort::ReadEnd::Data);
    // A read may return before both bytes are there, so the result is compared with as much of
    // "xy" as its count says.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), got.count), std::string("xy").substr(0, got.count));
    // Nothing more on the line: the read waits until told to stop.
    std::atomic<bool> stopped{false};
    std::thread reader([&] {
        std::uint8_t b = 0;
        // Takes a "y" that the first read may have left, then blocks. Any end other than Data
        // leaves the loop.
        while (port->Read(&b, 1).end == SerialPort::ReadEnd::Data) {}
        stopped = true;
    });
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(stopped.load());
    port->StopWaiting();
    reader.join();
    EXPECT_TRUE(stopped.load());
    // The stop is not used up by the read it ended: a later read returns at once as well.
    EXPECT_EQ(port->Read(buf, 1).end, SerialPort::ReadEnd::Stopped) << "until the next Open";
    port->Close();
}

TEST(SerialPortNames, ComNamesMapToTtySAndPathsStay) {
    // Windows counts from 1 and ttyS from 0, so COM12 becomes ttyS11. COM0 would give -1 and stays
    // as it is, like any name that is not COM and a number to its end.
    const std::pair<const char*, const char*> cases[] = {
        {"COM1", "/dev/ttyS0"}, {"COM3", "/dev/ttyS2"}, {"com12", "/dev/ttyS11"},         {"COM0", "COM0"},
        {"COM", "COM"},         {"COM3x", "COM3x"},     {"/dev/ttyUSB0", "/dev/ttyUSB0"},
    };
    for (const auto& [name, device] : cases) EXPECT_EQ(platform::SerialDeviceName(name), device) << name;
}

}  // namespace
}  // namespace tarnwick
