// The gdb server: its packet text on its own, then the server on a real socket, driven
// by raw packets from a client the test plays, with a fake core behind it and a thread
// that plays the emulator.
#include "emu/gdb_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <thread>
#include <utility>

#include "emu/gdb_packets.h"

namespace tarnwick::emu {
namespace {

using ::testing::HasSubstr;

// What a client puts on the wire: the payload as given (escaped already where it must
// be) and its checksum, summed here rather than by the code under test.
std::string Frame(std::string_view payload) {
    // The checksum is the sum of the payload bytes modulo 256 as two hex digits: "OK" is 0x4F +
    // 0x4B = 0x9A, hence "$OK#9a".
    unsigned sum = 0;
    for (const char c : payload) sum += static_cast<unsigned char>(c);
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", sum & 0xFF);
    return "$" + std::string(payload) + "#" + digits;
}

// An escaped byte goes out as '}' and then the byte xor 0x20, so '*' (0x2A) becomes a newline
// (0x0A) and '}' (0x7D) becomes ']' (0x5D). The checksum covers the escaped form: 0x451 in all,
// sent as 51.
TEST(GdbPackets, FramesEscapeWhatGdbWouldMisread) {
    EXPECT_EQ(GdbFrame("OK"), "$OK#9a");
    EXPECT_EQ(GdbFrame(""), "$#00");
    // '*' would be a run length to gdb; '#', '$' and '}' end or escape the frame.
    EXPECT_EQ(GdbFrame("a*b#c$d}e"),
              "$a}\nb}\x03"
              "c}\x04"
              "d}]e#51");
}

TEST(GdbPackets, ReaderTakesInputsFromTheStreamAsTheyComplete) {
    // Besides good frames the stream holds a lone ack, nack and interrupt byte, a frame whose
    // checksum is wrong ('g' sums to 67, not 00), text outside any frame, and a frame cut off by
    // the '$' of the next. The last two must yield no input at all, and the X payload must come
    // out unescaped.
    const std::string stream = "+" + Frame("qC") + "-\x03$g#00" + Frame("X0,2:}\x03}]") + "junk$cut short" + Frame("?");
    GdbPacketReader reader;
    std::vector<std::pair<GdbInput::Kind, std::string>> inputs;
    for (const char c : stream) {  // a byte at a time: frames arrive in pieces
        reader.Append(std::string_view(&c, 1));
        while (auto input = reader.Next()) inputs.emplace_back(input->kind, input->payload);
    }
    using K = GdbInput::Kind;
    const std::vector<std::pair<K, std::string>> expected = {
        {K::Ack, ""},         {K::Packet, "qC"},      {K::Nack, ""},    {K::Interrupt, ""},
        {K::BadChecksum, ""}, {K::Packet, "X0,2:#}"}, {K::Packet, "?"},
    };
    EXPECT_EQ(inputs, expected);
}

TEST(GdbPackets, InterruptIsTakenFromAmongBufferedFramesOnly) {
    GdbPacketReader reader;
    reader.Append(Frame("X0,1:\x03") + "\x03" + Frame("qC"));
    EXPECT_TRUE(reader.TakeInterrupt());   // the one between the frames
    EXPECT_FALSE(reader.TakeInterrupt());  // not the byte of the X packet's data
    // Taking the interrupt removes that one byte: the frames on both sides still come out in
    // order, with no Interrupt input between or after them.
    EXPECT_EQ(reader.Next()->payload, "X0,1:\x03");
    EXPECT_EQ(reader.Next()->payload, "qC");
    EXPECT_FALSE(reader.Next());
    reader.Append("$X0,1:\x03");  // a frame still coming: its bytes are its own
    EXPECT_FALSE(reader.TakeInterrupt());
}

TEST(GdbPackets, ResumeRequestsInEveryFormGdbSends) {
    // An empty `how` marks a packet that must be refused. The signal in C and S is read past, not
    // returned. In vCont the first action that applies to thread 1 counts, so "s:2;c" continues
    // while "s:2" alone leaves thread 1 without an action. The last address needs 33 bits and does
    // not fit.
    struct Case {
        const char* packet;
        std::optional<GdbResume> how;
        std::optional<std::uint32_t> address;
    } cases[] = {
        {"c", GdbResume::Continue, {}},
        {"s", GdbResume::Step, {}},
        {"c10000200", GdbResume::Continue, 0x10000200},
        {"C0b", GdbResume::Continue, {}},
        {"S05;2000", GdbResume::Step, 0x2000},
        {"vCont;c", GdbResume::Continue, {}},
        {"vCont;s:1;c", GdbResume::Step, {}},
        {"vCont;c:-1", GdbResume::Continue, {}},
        {"vCont;S05:p1.1", GdbResume::Step, {}},
        {"vCont;s:2;c", GdbResume::Continue, {}},  // the step is another thread's
        {"vCont;s:2", {}, {}},
        {"vCont;t", {}, {}},
        {"vCont", {}, {}},
        {"cxyz", {}, {}},
        {"C0b;", {}, {}},
        {"c100000000", {}, {}},
    };
    for (const Case& c : cases) {
        const auto request = GdbParseResume(c.packet);
        // Presence is compared first: past this line both sides hold a value or neither does, so
        // the reads of *c.how and request-> below have something to read.
        ASSERT_EQ(request.has_value(), c.how.has_value()) << c.packet;
        if (!request) continue;
        EXPECT_EQ(request->how, *c.how) << c.packet;
        EXPECT_EQ(request->address, c.address) << c.packet;
    }
}

TEST(GdbPackets, MemoryBreakpointAndTransferArguments) {
    // The parser gets payloads the reader has unescaped already, so '#' and '}' stand here as
    // plain data bytes, and the length 3 counts them as such.
    const auto write = GdbParseMemoryWrite("X20,3:a#}");
    ASSERT_TRUE(write);
    EXPECT_EQ(write->address, 0x20u);
    EXPECT_EQ(write->bytes, (std::vector<std::uint8_t>{'a', '#', '}'}));
    EXPECT_EQ(GdbParseMemoryWrite("M20,2:0aFF")->bytes, (std::vector<std::uint8_t>{0x0A, 0xFF}));
    // Refused in turn: fewer bytes than the length says, a digit that is not hex, no data part, X
    // data shorter than its length, and no address.
    for (const char* bad : {"M20,2:0a", "M20,1:0g", "M20,1", "X20,2:a", "M,1:00"})
        EXPECT_FALSE(GdbParseMemoryWrite(bad)) << bad;

    // Whatever follows the kind after a ';' is passed over. The odd address is returned as sent;
    // ignoring the Thumb bit is left to the server.
    const auto breakpoint = GdbParseBreakpoint("Z1,8000105,3;X2,0a");
    ASSERT_TRUE(breakpoint);
    EXPECT_TRUE(breakpoint->insert);
    EXPECT_EQ(breakpoint->type, 1);
    EXPECT_EQ(breakpoint->address, 0x8000105u);
    EXPECT_EQ(breakpoint->kind, 3u);
    EXPECT_FALSE(GdbParseBreakpoint("z0,100,2")->insert);
    for (const char* bad : {"Z0,100", "Z9,100,2", "Z,100,2", "Z0,x,2"}) EXPECT_FALSE(GdbParseBreakpoint(bad)) << bad;

    // Offset and length are hex: 1f0 is 496 and ffb is 4091.
    const auto xfer = GdbParseXferRead("qXfer:features:read:target.xml:1f0,ffb");
    ASSERT_TRUE(xfer);
    EXPECT_EQ(xfer->object, "features");
    EXPECT_EQ(xfer->annex, "target.xml");
    EXPECT_EQ(xfer->offset, 0x1F0u);
    EXPECT_EQ(xfer->length, 0xFFBu);
    EXPECT_FALSE(GdbParseXferRead("qXfer:features:write:target.xml:0,10"));
    // 'm' says that more follows and 'l' that this is the last piece. A piece that ends exactly at
    // the end of the text is already 'l' (offset 2, length 4 of 6), and an offset at the end gives
    // 'l' with no data.
    EXPECT_EQ(GdbXferChunk("abcdef", 0, 4), "mabcd");
    EXPECT_EQ(GdbXferChunk("abcdef", 4, 4), "lef");
    EXPECT_EQ(GdbXferChunk("abcdef", 2, 4), "lcdef");
    EXPECT_EQ(GdbXferChunk("abcdef", 6, 4), "l");
}

// Registers with a value each, and 16 bytes of memory at kRam: nothing else can be read
// or written.
constexpr std::uint32_t kRam = 0x20000000;
class FakeTarget : public GdbTarget {
public:
    // Each register's value contains its own number, so a mix-up of registers or of byte order
    // shows in the reply: the pc, register 15, is 0xA0B0C00F and travels as 0fc0b0a0.
    explicit FakeTarget(bool fpu) : fpu(fpu) {
        for (std::uint32_t n = 0; n < core.size(); ++n) core[n] = 0xA0B0C000 + n;
        for (std::uint64_t n = 0; n < doubles.size(); ++n) doubles[n] = 0x0102030405060700 + n;
        for (std::size_t i = 0; i < ram.size(); ++i) ram[i] = static_cast<std::uint8_t>(0x10 + i);
    }
    bool HasFpu() const override { return fpu; }
    // Numbers 0 to 16 are valid. at() throws for others, and on the emulator's thread nothing
    // catches that, so the server has to reject a bad register number before it asks the target.
    std::uint32_t CoreRegister(int n) override { return core.at(n); }
    void SetCoreRegister(int n, std::uint32_t value) override { core.at(n) = value; }
    std::uint64_t DoubleRegister(int n) override { return doubles.at(n); }
    void SetDoubleRegister(int n, std::uint64_t bits) override { doubles.at(n) = bits; }
    std::uint32_t Fpscr() override { return fpscr; }
    void SetFpscr(std::uint32_t value) override { fpscr = value; }
    // All or nothing: a range that runs past the end copies no bytes. The server must therefore
    // find the readable part itself when it answers a read that is only partly in memory.
    bool ReadMemory(std::uint32_t address, void* bytes, std::uint32_t size) override {
        if (!InRam(address, size)) return false;
        std::memcpy(bytes, &ram[address - kRam], size);
        return true;
    }
    bool WriteMemory(std::uint32_t address, const void* bytes, std::uint32_t size) override {
        if (!InRam(address, size)) return false;
        std::memcpy(&ram[address - kRam], bytes, size);
        return true;
    }

    bool fpu;
    std::array<std::uint32_t, 17> core{};
    std::array<std::uint64_t, 16> doubles{};
    std::uint32_t fpscr = 0x03000000;
    std::array<std::uint8_t, 16> ram{};

private:
    bool InRam(std::uint32_t address, std::uint32_t size) const {
        // The comparisons use differences because address + size could wrap around 32 bits. For
        // 0x2000000c and size 8 the offset 12 passes, but 8 exceeds the 4 bytes left, so the range
        // is refused.
        return address >= kRam && address - kRam <= ram.size() && size <= ram.size() - (address - kRam);
    }
};

// The addresses whose breakpoints the emulator's stand-in looks at when the core goes on.
constexpr std::uint32_t kProbes[] = {0x10000100, 0x10000101, 0x10000104, 0x10000105};

// How gdb let the core go, with the pc and the breakpoints the emulator would run with.
struct Resumed {
    GdbResume how;
    std::uint32_t pc;
    // Holds only those of kProbes that the server reports as breakpoints; one set at another
    // address would not show here.
    std::set<std::uint32_t> breakpoints;
    bool operator==(const Resumed&) const = default;
};

// Plays the emulator on a thread of its own: waits for gdb, serves it while stopped and
// after each continue or step runs `core`, which gives the signal of the next stop (or
// nullopt: the run ended, and it told the server so).
class EmulatorStandIn {
public:
    using Core = std::function<std::optional<GdbSignal>(GdbServer&)>;
    // Port 0 lets the system choose a free port, which the client then reads from server.Port().
    // The server has to be listening once it is constructed, since a client may connect before the
    // thread reaches Accept.
    explicit EmulatorStandIn(
        bool fpu = false, Core core = [](GdbServer&) { return GdbSignal::Trap; })
        : target(fpu), server("127.0.0.1", 0) {
        // Started in the constructor's body, when target and server already exist, because Run
        // uses both at once.
        thread_ = std::thread([this, core = std::move(core)] { Run(core); });
    }
    ~EmulatorStandIn() {
        // Destroying a joinable thread would terminate the process, so a test that returns early
        // still waits here. The tests declare their Client after this object; it is destroyed
        // first, and its closed connection is what lets Run come to an end.
        if (thread_.joinable()) thread_.join();
    }
    // Waits for the run to end: then target, server and resumes may be looked at.
    const std::vector<Resumed>& Finish() {
        // Call it once per object, as a second join throws. The run must already be on its way to
        // an end, by a detach, a kill, a closed connection or a core that returns nullopt;
        // otherwise this waits for packets that nobody sends.
        thread_.join();
        return resumes;
    }

    FakeTarget target;
    GdbServer server;
    std::vector<Resumed> resumes;

private:
    void Run(const Core& core) {
        server.Accept();
        GdbSignal signal = GdbSignal::Trap;
        for (;;) {
            // Stopped answers packets until gdb lets the core go. The pc is read after it returns,
            // so an address given with the resume, as in "c10000200", is already in core[15].
            const GdbResume how = server.Stopped(target, signal);
            Resumed resumed{how, target.core[15], {}};
            for (const std::uint32_t probe : kProbes)
                if (server.IsBreakpoint(probe)) resumed.breakpoints.insert(probe);
            // Recorded before the check for Detach and Kill, so the last entry tells how the
            // debugging ended.
            resumes.push_back(resumed);
            if (how == GdbResume::Detach || how == GdbResume::Kill) return;
            const std::optional<GdbSignal> next = core(server);
            // The core has already told the server about the end of the run, so there is no
            // further stop to report.
            if (!next) return;
            signal = *next;
        }
    }
    std::thread thread_;
};

// The gdb side: raw bytes over TCP.
class Client {
public:
    explicit Client(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_EQ(::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        // A reply that never comes fails the test rather than hanging it.
        const timeval bound{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    }
    ~Client() { Close(); }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        // The -1 makes a second Close harmless. Without it the destructor would close the same
        // number again after Ended(), and by then that number might belong to another socket of
        // this process.
        fd_ = -1;
    }

    void Write(std::string_view bytes) {
        // MSG_NOSIGNAL turns a write to a connection the server has closed into a failed assertion
        // instead of a SIGPIPE that ends the test program. The ASSERT leaves only Write; the
        // caller goes on.
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    // -1 at the end of the connection, -2 when nothing came.
    int ReadByte() {
        // Unsigned, so that data bytes come back as 0 to 255 and cannot be taken for the two
        // negative results.
        unsigned char byte;
        const ssize_t got = ::recv(fd_, &byte, 1, 0);
        return got == 1 ? byte : got == 0 ? -1 : -2;
    }
    // A whole frame as it came.
    std::string ReadFrame() {
        std::string frame;
        int c = ReadByte();
        // Failures come back as text in parentheses, which matches no expected reply and so shows
        // in the message of the failed comparison.
        if (c == -1) return "(the end)";
        if (c == -2) return "(nothing)";
        if (c != '$') return "(not a frame: " + std::string(1, static_cast<char>(c)) + ")";
        frame += '$';
        while ((c = ReadByte()) >= 0 && c != '#') frame += static_cast<char>(c);
        frame += '#';
        for (int i = 0; i < 2 && (c = ReadByte()) >= 0; ++i) frame += static_cast<char>(c);
        return frame;
    }
    // A reply's payload, its checksum checked.
    std::string Reply() {
        std::string frame = ReadFrame();
        // The shortest frame, "$#00", has 4 characters; anything shorter or without the '$' is one
        // of ReadFrame's failure texts and is passed on as it is.
        if (frame.size() < 4 || frame.front() != '$') return frame;
        // Drops the '$' and the last three characters: "$OK#9a" has 6, leaving 2 from position 1.
        // Escapes stay in the payload, which is what the checksum is summed over.
        std::string payload = frame.substr(1, frame.size() - 4);
        EXPECT_EQ(frame, Frame(payload)) << "checksum";
        return payload;
    }
    // Works only after NoAcks(): before that the server's '+' comes first, and ReadFrame would
    // return "(not a frame: +)".
    std::string Ask(std::string_view packet) {
        Write(Frame(packet));
        return Reply();
    }
    // Asks the server to drop acks, as gdb does first.
    void NoAcks() {
        Write(Frame("QStartNoAckMode"));
        // The request itself is still acknowledged; acks stop with the packets after it. The
        // client sends no '+' for the OK.
        EXPECT_EQ(ReadByte(), '+');
        EXPECT_EQ(Reply(), "OK");
    }
    // Whether the server closed the connection with nothing more sent; then closes ours.
    bool Ended() {
        // A stray byte or a timeout both count as not ended.
        const bool ended = ReadByte() == -1;
        Close();
        return ended;
    }

private:
    int fd_ = -1;
};

TEST(GdbServer, AnswersWhatGdbAsksOfAStoppedCore) {
    for (const bool fpu : {false, true}) {
        SCOPED_TRACE(fpu ? "with an FPU" : "without an FPU");
        EmulatorStandIn emulator(fpu);
        Client gdb(emulator.server.Port());
        gdb.NoAcks();

        // g: 17 words, then with an FPU 16 doubles and fpscr, each in the core's byte order.
        const std::string registers = gdb.Ask("g");
        // In hex digits, 17 words of 4 bytes make 136, 16 doubles add 256 and fpscr adds 8, which
        // gives 400. ASSERT, because the substr calls below throw on a reply that is too short.
        ASSERT_EQ(registers.size(), fpu ? 400u : 136u);
        EXPECT_EQ(registers.substr(0, 8), "00c0b0a0");
        EXPECT_EQ(registers.substr(15 * 8, 8), "0fc0b0a0");
        if (fpu) {
            // d3 starts after the 136 digits of the core registers and three doubles of 16 digits
            // each; fpscr follows the last double at 136 + 256 = 392.
            EXPECT_EQ(registers.substr(136 + 3 * 16, 16), "0307060504030201");
            EXPECT_EQ(registers.substr(392), "00000003");
        }
        const std::string fpuOnly = fpu ? "OK" : "E01";
        // The exchanges run in order on one core and build on each other: G changes r0, so p0 then
        // reads efbeadde, and "?" shows the old pc because it comes before P0f. Register numbers
        // are hex: 11 is 17 (d0), 14 is 20 (d3), 21 is 33 (fpscr) and 22 is past the last. An
        // empty reply tells gdb that a request is not supported.
        const struct Exchange {
            std::string packet, reply;
        } exchanges[] = {
            {"G" + std::string("efbeadde") + registers.substr(8), "OK"},
            {"G" + registers.substr(2), "E01"},
            {"?", "T05thread:1;0f:0fc0b0a0;"},
            {"p0", "efbeadde"},
            {"p10", "10c0b0a0"},
            {"p11", fpu ? "0007060504030201" : "E01"},
            {"p14", fpu ? "0307060504030201" : "E01"},
            {"p21", fpu ? "00000003" : "E01"},
            {"p22", "E01"},
            {"P0f=78563412", "OK"},
            {"p0f", "78563412"},
            {"P0f=785634", "E01"},
            {"P12=8877665544332211", fpuOnly},
            {"P21=1f000000", fpuOnly},
            {"m20000000,4", "10111213"},
            {"m2000000c,8", "1c1d1e1f"},  // as much as there is
            {"m20000010,4", "E01"},
            {"m1fffffff,2", "E01"},
            {"M20000004,2:abcd", "OK"},
            {"m20000004,2", "abcd"},
            {"X20000006,3:}\x03}]}\x04", "OK"},  // '#', '}' and '$' escaped
            {"m20000006,3", "237d24"},
            {"X20000000,0:", "OK"},
            {"M30000000,1:00", "E01"},
            {"M20000000,2:00", "E01"},
            {"Z2,20000000,4", ""},
            {"qSupported:multiprocess+;swbreak+;hwbreak+;qRelocInsn+",
             "PacketSize=4000;qXfer:features:read+;QStartNoAckMode+;vContSupported+"},
            {"vCont?", "vCont;c;C;s;S"},
            {"qAttached", "1"},
            {"qC", "QC1"},
            {"qfThreadInfo", "m1"},
            {"qsThreadInfo", "l"},
            {"Hg0", "OK"},
            {"Hc-1", "OK"},
            {"qSymbol::", "OK"},
            {"qOffsets", ""},
            {"vMustReplyEmpty", ""},
            {"qXfer:features:read:other.xml:0,100", "E00"},
            {"qXfer:auxv:read::0,100", ""},
            {"vCont;s:2", "E01"},
        };
        for (const Exchange& e : exchanges) EXPECT_EQ(gdb.Ask(e.packet), e.reply) << e.packet;
        EXPECT_EQ(gdb.Ask("D"), "OK");
        EXPECT_TRUE(gdb.Ended());

        // One entry means that nothing asked above let the core go, not even the vCont meant for
        // another thread.
        ASSERT_EQ(emulator.Finish().size(), 1u);
        EXPECT_EQ(emulator.resumes[0].how, GdbResume::Detach);
        const FakeTarget& target = emulator.target;
        EXPECT_EQ(target.core[0], 0xDEADBEEFu);
        EXPECT_EQ(target.core[15], 0x12345678u);
        EXPECT_EQ(target.core[1], 0xA0B0C001u);
        // P12 names register 18, which is d1; its bytes arrive lowest first, so 8877665544332211
        // is stored as 0x1122334455667788. Without an FPU the refused write must leave the start
        // value.
        EXPECT_EQ(target.doubles[1], fpu ? 0x1122334455667788u : 0x0102030405060701u);
        EXPECT_EQ(target.fpscr, fpu ? 0x1Fu : 0x03000000u);
        // Bytes 4 and 5 come from the M packet and 6 to 8 from the X packet. Byte 0 is still 0x10,
        // so the M whose data was too short wrote nothing.
        const std::array<std::uint8_t, 16> ram = {0x10, 0x11, 0x12, 0x13, 0xAB, 0xCD, 0x23, 0x7D,
                                                  0x24, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};
        EXPECT_EQ(target.ram, ram);
    }
}

// <reg .../> elements of the target description by name, each with its attributes.
std::map<std::string, std::map<std::string, std::string>> Registers(const std::string& xml) {
    std::map<std::string, std::map<std::string, std::string>> registers;
    // Finds self-closing reg elements and takes their attributes in any order. The map is keyed by
    // name, so if two elements share a name the later one replaces the earlier.
    const std::regex element("<reg ([^>]*)/>"), attribute("(\\w+)=\"([^\"]*)\"");
    for (std::sregex_iterator r(xml.begin(), xml.end(), element), end; r != end; ++r) {
        std::map<std::string, std::string> attributes;
        // A named copy, because the attribute iterator points into this string for the whole inner
        // loop.
        const std::string text = (*r)[1];
        for (std::sregex_iterator a(text.begin(), text.end(), attribute); a != end; ++a) attributes[(*a)[1]] = (*a)[2];
        registers[attributes["name"]] = attributes;
    }
    return registers;
}

// Whether every element that opens also closes, in order.
bool TagsBalance(const std::string& xml) {
    std::vector<std::string> open;
    for (std::size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
        const std::size_t end = xml.find('>', at);
        if (end == std::string::npos) return false;
        const std::string tag = xml.substr(at + 1, end - at - 1);
        // Declarations, comments and self-closing elements open nothing that would have to close.
        if (tag.front() == '?' || tag.front() == '!' || tag.back() == '/') continue;
        // The comparison with '/' counts as 0 or 1 and skips the slash of a closing tag. In
        // "feature name=..." the space at 7 ends the name; in "/target" the search from 1 finds
        // nothing, and the huge length is cut to the rest of the string.
        const std::string name = tag.substr(tag.front() == '/', tag.find_first_of(" /", 1) - (tag.front() == '/'));
        if (tag.front() != '/') {
            open.push_back(name);
        } else {
            // Only the innermost open element may close, so an overlap such as <a><b></a></b>
            // fails here.
            if (open.empty() || open.back() != name) return false;
            open.pop_back();
        }
    }
    return open.empty();
}

TEST(GdbServer, TargetDescriptionComesInPiecesAndNamesTheFpuOnlyWithOne) {
    for (const bool fpu : {false, true}) {
        SCOPED_TRACE(fpu ? "with an FPU" : "without an FPU");
        EmulatorStandIn emulator(fpu);
        Client gdb(emulator.server.Port());
        gdb.NoAcks();
        std::string xml;
        for (;;) {
            char request[64];
            // The next offset, in hex, is the number of characters received so far, so the pieces
            // join without gaps or overlap.
            std::snprintf(request, sizeof request, "qXfer:features:read:target.xml:%zx,80", xml.size());
            const std::string piece = gdb.Ask(request);
            ASSERT_FALSE(piece.empty());
            xml += piece.substr(1);
            // Leaves before the length check, since the last piece may be shorter. Every 'm' piece
            // must be full: the letter and 0x80 characters, 0x81 in all.
            if (piece.front() == 'l') break;
            ASSERT_EQ(piece.front(), 'm');
            ASSERT_EQ(piece.size(), 0x81u);
            // Ends the loop if the server keeps sending 'm'.
            ASSERT_LT(xml.size(), 100000u);
        }
        EXPECT_EQ(gdb.Ask("qXfer:features:read:target.xml:" + std::to_string(100000) + ",80"), "l");
        // The server is still waiting for packets; closing the connection makes it detach, and
        // only then can Finish return.
        gdb.Close();
        emulator.Finish();

        EXPECT_TRUE(xml.starts_with("<?xml")) << xml;
        EXPECT_TRUE(TagsBalance(xml)) << xml;
        EXPECT_THAT(xml, HasSubstr("<architecture>arm</architecture>"));
        EXPECT_THAT(xml, HasSubstr("<feature name=\"org.gnu.gdb.arm.m-profile\">"));
        EXPECT_EQ(xml.find("org.gnu.gdb.arm.vfp") != std::string::npos, fpu);
        const auto registers = Registers(xml);
        std::map<std::string, std::pair<std::string, std::string>> expected;  // name: bitsize, regnum
        const char* core[] = {"sp", "lr", "pc", "xpsr"};
        // r0 to r12 are named by number, and 13 to 16 index `core`, so 16 gives core[3], xpsr. The
        // doubles follow at 17 to 32 and fpscr at 33, the same numbers that p and P use.
        for (int n = 0; n <= 16; ++n)
            expected[n <= 12 ? "r" + std::to_string(n) : core[n - 13]] = {"32", std::to_string(n)};
        if (fpu) {
            for (int n = 0; n < 16; ++n) expected["d" + std::to_string(n)] = {"64", std::to_string(17 + n)};
            expected["fpscr"] = {"32", "33"};
        }
        std::map<std::string, std::pair<std::string, std::string>> found;
        for (const auto& [name, attributes] : registers)
            found[name] = {attributes.at("bitsize"), attributes.at("regnum")};
        // Comparing whole maps also catches a register that should not be there.
        EXPECT_EQ(found, expected);
        EXPECT_EQ(registers.at("sp").at("type"), "data_ptr");
        EXPECT_EQ(registers.at("pc").at("type"), "code_ptr");
        if (fpu) {
            EXPECT_EQ(registers.at("d7").at("type"), "ieee_double");
        }
    }
}

TEST(GdbServer, LetsTheCoreGoAsGdbSaysAndReportsEachStop) {
    // After the first continue the core faults; after that it stops with a trap each time.
    EmulatorStandIn emulator(false, [faulted = false](GdbServer&) mutable {
        const GdbSignal signal = faulted ? GdbSignal::Trap : GdbSignal::Segv;
        faulted = true;
        return signal;
    });
    Client gdb(emulator.server.Port());
    gdb.NoAcks();
    // The fake core does not move the pc, so a stop reports the pc last set, and an address given
    // with a resume stays for the later ones: 0x10000200 reads 00020010. The signal passed in C0b
    // does not come back in the next stop.
    const struct Exchange {
        const char* packet;
        const char* reply;  // to the resume: the stop after it
    } exchanges[] = {
        {"Z0,10000100,2", "OK"},
        {"Z1,10000105,4", "OK"},
        {"c", "T0bthread:1;0f:0fc0b0a0;"},
        {"z0,10000101,2", "OK"},  // the Thumb bit does not matter
        {"s", "T05thread:1;0f:0fc0b0a0;"},
        {"c10000200", "T05thread:1;0f:00020010;"},
        {"vCont;s:1;c", "T05thread:1;0f:00020010;"},
        {"vCont;c", "T05thread:1;0f:00020010;"},
        {"C0b", "T05thread:1;0f:00020010;"},
        {"S05;10000300", "T05thread:1;0f:00030010;"},
        {"?", "T05thread:1;0f:00030010;"},
        {"D", "OK"},
    };
    for (const Exchange& e : exchanges) EXPECT_EQ(gdb.Ask(e.packet), e.reply) << e.packet;
    EXPECT_TRUE(gdb.Ended());

    // A breakpoint is found with and without the Thumb bit, whichever form set it: Z0 at
    // 0x10000100 matches the first two probes and Z1 at 0x10000105 the last two. The z0 before the
    // step removes the first pair.
    const std::set<std::uint32_t> both = {0x10000100, 0x10000101, 0x10000104, 0x10000105};
    const std::set<std::uint32_t> hardware = {0x10000104, 0x10000105};
    // Seven resumes and the detach; "?" and the breakpoint packets add no entry. Detaching drops
    // the breakpoint still set, hence the empty set at the end.
    const std::vector<Resumed> expected = {
        {GdbResume::Continue, 0xA0B0C00F, both},     {GdbResume::Step, 0xA0B0C00F, hardware},
        {GdbResume::Continue, 0x10000200, hardware}, {GdbResume::Step, 0x10000200, hardware},
        {GdbResume::Continue, 0x10000200, hardware}, {GdbResume::Continue, 0x10000200, hardware},
        {GdbResume::Step, 0x10000300, hardware},     {GdbResume::Detach, 0x10000300, {}},
    };
    EXPECT_EQ(emulator.Finish(), expected);
}

TEST(GdbServer, KillEndsTheRunAndTheConnection) {
    const struct {
        const char* packet;
        const char* reply;  // nullptr: gdb waits for none
    } kills[] = {{"k", nullptr}, {"vKill;1", "OK"}};
    for (const auto& kill : kills) {
        EmulatorStandIn emulator;
        Client gdb(emulator.server.Port());
        gdb.NoAcks();
        // Set so that the checks below can see the kill remove it.
        EXPECT_EQ(gdb.Ask("Z0,10000100,2"), "OK");
        if (kill.reply) {
            EXPECT_EQ(gdb.Ask(kill.packet), kill.reply);
        } else {
            gdb.Write(Frame(kill.packet));
        }
        EXPECT_TRUE(gdb.Ended()) << kill.packet;
        EXPECT_EQ(emulator.Finish(), (std::vector<Resumed>{{GdbResume::Kill, 0xA0B0C00F, {}}})) << kill.packet;
        EXPECT_FALSE(emulator.server.HasBreakpoints());
        emulator.server.Terminated(GdbSignal::Kill);  // the emulator's end of the run: nobody to tell
        // With the connection gone, Stopped returns Detach at once instead of waiting for a
        // client. The test may call the server itself here because Finish has joined the
        // emulator's thread.
        EXPECT_EQ(emulator.server.Stopped(emulator.target, GdbSignal::Trap), GdbResume::Detach);
    }
}

TEST(GdbServer, AcknowledgesEachPacketUntilToldNotTo) {
    EmulatorStandIn emulator;
    Client gdb(emulator.server.Port());
    const std::string stop = Frame("T05thread:1;0f:0fc0b0a0;");
    // Sent with Write, since the '+' has to be read before the reply.
    gdb.Write(Frame("?"));
    EXPECT_EQ(gdb.ReadByte(), '+');
    EXPECT_EQ(gdb.ReadFrame(), stop);
    gdb.Write("-");  // gdb saw it garbled: the same again
    EXPECT_EQ(gdb.ReadFrame(), stop);
    // The '+' gets no answer. The bad frame gets a '-' alone, with no reply to its g.
    gdb.Write("+$g#00");
    EXPECT_EQ(gdb.ReadByte(), '-');
    gdb.NoAcks();
    gdb.Write("$g#00" + Frame("qC"));  // no '-' for the bad one now, and no '+' for the good
    EXPECT_EQ(gdb.ReadFrame(), Frame("QC1"));
    gdb.Write("-" + Frame("qC"));  // and nothing sent again
    EXPECT_EQ(gdb.ReadFrame(), Frame("QC1"));
    gdb.Close();
    EXPECT_EQ(emulator.Finish().back().how, GdbResume::Detach);
}

TEST(GdbServer, TheEndOfTheRunIsToldAndTheConnectionClosed) {
    // The exit status is cut to its low 8 bits, so 0x102 is told as 02 and -1 as ff. A fatal
    // signal is told with X: Segv is 11, or 0b.
    const struct {
        std::function<void(GdbServer&)> end;
        const char* reply;
    } ends[] = {
        {[](GdbServer& s) { s.Exited(0x102); }, "W02"},
        {[](GdbServer& s) { s.Exited(-1); }, "Wff"},
        {[](GdbServer& s) { s.Terminated(GdbSignal::Segv); }, "X0b"},
    };
    for (const auto& e : ends) {
        EmulatorStandIn emulator(false, [&e](GdbServer& server) -> std::optional<GdbSignal> {
            e.end(server);
            return std::nullopt;
        });
        Client gdb(emulator.server.Port());
        gdb.NoAcks();
        EXPECT_EQ(gdb.Ask("c"), e.reply);
        EXPECT_TRUE(gdb.Ended()) << e.reply;
        emulator.Finish();
        // Once the server has reported the end and closed the connection, that is no interrupt,
        // unlike a client that disappears during the run.
        EXPECT_FALSE(emulator.server.InterruptRequested());
    }
}

// Runs the core until gdb interrupts it (never longer than a generous bound, so that a
// fault here fails instead of hanging); notes what InterruptRequested said.
EmulatorStandIn::Core RunUntilInterrupted(std::vector<bool>& answers) {
    // Keeps a reference to `answers`, which the emulator's thread fills. The caller's vector must
    // outlive the emulator, so the tests declare it first and read it after Finish.
    return [&answers](GdbServer& server) {
        bool interrupted = false;
        // 20000 waits of at least 1 ms are 20 seconds or more, beyond the client's 10 second
        // receive limit.
        for (int i = 0; i < 20000 && !interrupted; ++i) {
            interrupted = server.InterruptRequested();
            if (!interrupted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        answers.push_back(interrupted);
        // Asked a second time to see that one interrupt is reported once; both tests expect true,
        // then false.
        answers.push_back(server.InterruptRequested());
        return GdbSignal::Interrupt;
    };
}

TEST(GdbServer, CtrlCStopsTheRunningCoreAndWhatFollowsIsKept) {
    std::vector<bool> answers;
    EmulatorStandIn emulator(false, RunUntilInterrupted(answers));
    Client gdb(emulator.server.Port());
    gdb.NoAcks();
    // One write, so the qC may reach the server while the core is still running. It has to be kept
    // and answered after the stop that the interrupt causes.
    gdb.Write(Frame("c") + "\x03" + Frame("qC"));
    EXPECT_EQ(gdb.Reply(), "T02thread:1;0f:0fc0b0a0;");
    EXPECT_EQ(gdb.Reply(), "QC1");
    EXPECT_EQ(gdb.Ask("D"), "OK");
    EXPECT_TRUE(gdb.Ended());
    const std::vector<Resumed> resumed = emulator.Finish();
    ASSERT_EQ(resumed.size(), 2u);
    EXPECT_EQ(resumed[1].how, GdbResume::Detach);
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
}

TEST(GdbServer, GdbGoneWhileTheCoreRunsEndsTheDebuggingOnce) {
    std::vector<bool> answers;
    EmulatorStandIn emulator(false, RunUntilInterrupted(answers));
    Client gdb(emulator.server.Port());
    gdb.NoAcks();
    EXPECT_EQ(gdb.Ask("Z0,10000100,2"), "OK");
    gdb.Write(Frame("c"));
    // The loss of the connection is reported like an interrupt, which brings the core back to
    // Stopped; that then returns Detach with the breakpoint removed.
    gdb.Close();
    const std::set<std::uint32_t> breakpoint = {0x10000100, 0x10000101};
    EXPECT_EQ(emulator.Finish(), (std::vector<Resumed>{{GdbResume::Continue, 0xA0B0C00F, breakpoint},
                                                       {GdbResume::Detach, 0xA0B0C00F, {}}}));
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
}

TEST(GdbServer, ListeningFailuresNameTheAddressAndTheReason) {
    // Stays open for the whole test, so its port is taken when the first case tries to listen on
    // it.
    GdbServer first("127.0.0.1", 0);
    ASSERT_NE(first.Port(), 0);
    EXPECT_EQ(first.Host(), "127.0.0.1");
    const std::string port = std::to_string(first.Port());
    const struct {
        std::string host;
        std::uint16_t port;
        std::string message;
    } cases[] = {
        {"127.0.0.1", first.Port(), "cannot listen on 127.0.0.1:" + port + ": Address already in use"},
        {"example.invalid", 3333, "cannot listen on example.invalid:3333: "},  // no name looked up
        {"::g", 3333, "cannot listen on [::g]:3333: "},
    };
    // The constructor has to throw, and ADD_FAILURE is reached only if it does not. Two of the
    // messages stop before the reason, so only the address and its brackets are checked there.
    for (const auto& c : cases) {
        try {
            GdbServer second(c.host, c.port);
            ADD_FAILURE() << c.host << " listens";
        } catch (const GdbServerError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

}  // namespace
}  // namespace tarnwick::emu
