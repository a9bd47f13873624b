#pragma once
// The remote serial protocol's text, apart from any socket: the frames gdb and the server
// exchange, the hexadecimal of registers and memory, the arguments of gdb's requests and
// the target description gdb learns the registers from.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emu/gdb_server.h"

namespace tarnwick::emu {

// The sum of the bytes modulo 256: what follows '#' in a frame.
std::uint8_t GdbChecksum(std::string_view bytes);

// "$payload#cs", with '#', '$', '}' and '*' escaped ('}' then the byte xor 0x20): gdb
// reads a bare '*' as a run length, and the other three end or escape a frame.
std::string GdbFrame(std::string_view payload);

// What arrives from gdb, taken from the byte stream in order.
struct GdbInput {
    enum class Kind {
        Packet,       // a frame whose checksum is right; payload is unescaped
        BadChecksum,  // a frame to be asked for again ('-')
        Ack,          // '+': gdb got the last reply
        Nack,         // '-': gdb wants the last reply again
        Interrupt,    // the byte 0x03: Ctrl-C in gdb
    };
    Kind kind;
    std::string payload;
};

// Collects bytes as they come from the socket and hands out whole inputs; bytes outside
// a frame that mean nothing are dropped.
class GdbPacketReader {
public:
    void Append(std::string_view bytes) { buffer_.append(bytes); }
    // nullopt: what is buffered is not a whole input yet.
    std::optional<GdbInput> Next();
    // Takes the first 0x03 out from among the frames buffered, leaving the rest for Next:
    // while the core runs only the interrupt matters, and nothing gdb sent may be lost.
    bool TakeInterrupt();

private:
    std::string buffer_;
};

// Hexadecimal as the protocol writes it: lower case, two digits a byte, in memory order.
std::string GdbHex(const void* bytes, std::size_t size);
// A register's value as its bytes in the core's (little-endian) order.
std::string GdbHexLittleEndian(std::uint64_t value, int bytes);
// nullopt: an odd length or a character that is no hex digit.
std::optional<std::vector<std::uint8_t>> GdbParseHexBytes(std::string_view hex);
// Exactly `bytes` bytes of little-endian hex.
std::optional<std::uint64_t> GdbParseHexLittleEndian(std::string_view hex, int bytes);
// A number as gdb writes addresses and lengths (big-endian hex, no prefix), at most 32 bits.
std::optional<std::uint32_t> GdbParseHexNumber(std::string_view hex);

// "ADDR,LENGTH" of m, M, X and qXfer.
struct GdbMemoryRange {
    std::uint32_t address;
    std::uint32_t length;
};
std::optional<GdbMemoryRange> GdbParseMemoryRange(std::string_view text);

// A whole M (hex) or X (binary, already unescaped) packet: where and what to write.
struct GdbMemoryWrite {
    std::uint32_t address;
    std::vector<std::uint8_t> bytes;
};
std::optional<GdbMemoryWrite> GdbParseMemoryWrite(std::string_view packet);

// A whole Z or z packet: "Ztype,addr,kind" (a condition list after ';' is ignored: none is
// asked for in qSupported).
struct GdbBreakpointRequest {
    bool insert;
    int type;  // 0 software, 1 hardware, 2-4 watchpoints
    std::uint32_t address;
    std::uint32_t kind;  // 2 a 16-bit Thumb instruction, 3 a 32-bit one, 4 ARM
};
std::optional<GdbBreakpointRequest> GdbParseBreakpoint(std::string_view packet);

// A whole "qXfer:OBJECT:read:ANNEX:OFFSET,LENGTH" packet.
struct GdbXferRead {
    std::string object;
    std::string annex;
    std::uint32_t offset;
    std::uint32_t length;
};
std::optional<GdbXferRead> GdbParseXferRead(std::string_view packet);
// The reply to such a read of `document`: 'm' and the piece when more follows, 'l' and the
// piece when it is the last.
std::string GdbXferChunk(std::string_view document, std::uint32_t offset, std::uint32_t length);

// A whole c, s, C, S or vCont packet: how the core goes on, and from where when gdb names
// an address (a signal gdb would pass with C or S is dropped: the core has no handlers).
struct GdbResumeRequest {
    GdbResume how;  // Continue or Step
    std::optional<std::uint32_t> address;
};
std::optional<GdbResumeRequest> GdbParseResume(std::string_view packet);
// What vCont? is answered with: gdb only uses vCont when c, C, s and S are all there.
inline constexpr std::string_view kGdbVContActions = "vCont;c;C;s;S";

// The registers in gdb's numbering of the target description: 17 core registers, then
// with an FPU d0-d15 and fpscr.
inline constexpr int kGdbCoreRegisters = 17;
inline constexpr int kGdbFirstDouble = 17;
inline constexpr int kGdbFpscr = 33;
int GdbRegisterCount(const GdbTarget& target);
// The hex of register n ('p'); nullopt when the target has no such register.
std::optional<std::string> GdbRegisterHex(GdbTarget& target, int n);
// false: no such register or not the register's size in hex ('P').
bool GdbSetRegisterHex(GdbTarget& target, int n, std::string_view hex);
// All registers in order ('g'), and all set from such text ('G'; false when its length
// is not theirs or it is no hex, and then nothing is set).
std::string GdbAllRegistersHex(GdbTarget& target);
bool GdbSetAllRegistersHex(GdbTarget& target, std::string_view hex);

// The target description: an M-profile core, and the VFP registers when hasFpu.
std::string GdbTargetXml(bool hasFpu);

}  // namespace tarnwick::emu
