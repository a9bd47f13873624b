/*
 * Translates between the bytes of gdb's remote protocol and the requests and values the emulator
 * works with. Received bytes wait in the reader's buffer_, from which Next takes acknowledgements,
 * interrupts and checked, unescaped packets. The parse functions turn such a payload into a
 * request and answer nullopt when it is malformed. Replies are built as hex or XML text and
 * wrapped by GdbFrame. The register functions reach the target through GdbTarget, and their
 * numbers, widths and order must agree with the description in GdbTargetXml.
 */
#include "emu/gdb_packets.h"

#include <algorithm>

namespace tarnwick::emu {
namespace {

// Replies use lower-case digits; HexValue takes either case.
constexpr char kHexDigits[] = "0123456789abcdef";

// Gives -1 for anything but a hex digit, so callers must test the result before combining digits.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// '#', '$' and '}' have a meaning in the framing, and '*' would start a run-length repeat in a
// reply.
bool NeedsEscape(char c) { return c == '#' || c == '$' || c == '}' || c == '*'; }

// Undoes the escaping: '}' followed by 0x03 gives '#', since 0x03 ^ 0x20 is 0x23. A '}' at the
// very end has no partner and stays as it is.
std::string Unescape(std::string_view escaped) {
    std::string plain;
    plain.reserve(escaped.size());
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '}' && i + 1 < escaped.size())
            plain += static_cast<char>(escaped[++i] ^ 0x20);
        else
            plain += escaped[i];
    }
    return plain;
}

// Splits text at the first `separator`: nullopt when there is none.
std::optional<std::pair<std::string_view, std::string_view>> SplitAt(std::string_view text, char separator) {
    // Both parts are views into the caller's text and live no longer than it does. "a:" gives an
    // empty second part, which is not the same as nullopt.
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) return std::nullopt;
    return std::pair{text.substr(0, at), text.substr(at + 1)};
}

// The thread named after a vCont action applies to the one thread there is when it is
// absent, "-1" (all) or 1, also in the multiprocess form "p1.1" / "p-1.-1".
bool AppliesToOurThread(std::string_view thread) {
    if (thread.empty() || thread == "-1") return true;
    if (thread.front() == 'p') {
        // Only the thread part after the dot decides; the process number is not compared.
        const std::size_t dot = thread.find('.');
        if (dot == std::string_view::npos) return true;  // a whole process: ours is the only one
        thread = thread.substr(dot + 1);
        if (thread == "-1") return true;
    }
    const std::optional<std::uint32_t> id = GdbParseHexNumber(thread);
    return id && *id == 1;
}

// Takes what follows "vCont". In ";s:2;c" the step is for thread 2, which is not ours, so the c
// without a thread applies and the answer is Continue. Actions after the one chosen are not
// checked.
std::optional<GdbResumeRequest> ParseVCont(std::string_view actions) {
    // The leftmost action that applies to a thread is the one it takes.
    while (!actions.empty()) {
        if (actions.front() != ';') return std::nullopt;
        actions.remove_prefix(1);
        const std::size_t end = actions.find(';');
        std::string_view action = actions.substr(0, end);
        // The next ';' stays at the front, because each round expects to begin with one.
        actions = end == std::string_view::npos ? std::string_view() : actions.substr(end);
        std::string_view thread;
        if (const auto split = SplitAt(action, ':')) {
            action = split->first;
            thread = split->second;
        }
        if (action.empty()) return std::nullopt;
        const char verb = action.front();
        GdbResume how;
        if (verb == 'c' || verb == 'C')
            how = GdbResume::Continue;
        else if (verb == 's' || verb == 'S')
            how = GdbResume::Step;
        else
            return std::nullopt;  // t, r and the rest are never offered
        // The signal must be valid hex, as in C05, but the request does not carry it.
        if ((verb == 'C' || verb == 'S') && !GdbParseHexNumber(action.substr(1))) return std::nullopt;
        // A plain c or s stands alone in vCont; unlike in the older packets, no address may
        // follow.
        if ((verb == 'c' || verb == 's') && action.size() != 1) return std::nullopt;
        if (AppliesToOurThread(thread)) return GdbResumeRequest{how, std::nullopt};
    }
    return std::nullopt;
}

// An empty type leaves the attribute out, and gdb then picks its default for the register.
std::string RegisterLine(std::string_view name, int bits, int regnum, std::string_view type) {
    std::string line = "    <reg name=\"" + std::string(name) + "\" bitsize=\"" + std::to_string(bits) +
                       "\" regnum=\"" + std::to_string(regnum) + "\"";
    if (!type.empty()) line += " type=\"" + std::string(type) + "\"";
    if (name == "fpscr") line += " group=\"float\"";
    return line + "/>\n";
}

}  // namespace

// The sum modulo 256. The cast matters where char is signed, as bytes from 0x80 up would otherwise
// be added as negative numbers. "OK" is 0x4F + 0x4B = 0x9A.
std::uint8_t GdbChecksum(std::string_view bytes) {
    unsigned sum = 0;
    for (const char c : bytes) sum += static_cast<unsigned char>(c);
    return static_cast<std::uint8_t>(sum);
}

// Escapes first and sums afterwards, because the checksum covers the bytes as they are sent. "OK"
// becomes "$OK#9a".
std::string GdbFrame(std::string_view payload) {
    std::string body;
    body.reserve(payload.size() + 8);
    for (const char c : payload) {
        if (NeedsEscape(c)) {
            body += '}';
            body += static_cast<char>(c ^ 0x20);
        } else {
            body += c;
        }
    }
    const std::uint8_t sum = GdbChecksum(body);
    return "$" + body + "#" + kHexDigits[sum >> 4] + kHexDigits[sum & 0xF];
}

// Takes one item from the front of buffer_ per call. A nullopt means that more bytes are needed; a
// frame that has only partly arrived stays in the buffer for the next call.
std::optional<GdbInput> GdbPacketReader::Next() {
    for (;;) {
        std::size_t start = 0;
        // Bytes that can begin nothing are skipped, so the reader finds its place again after
        // noise.
        while (start < buffer_.size() && buffer_[start] != '$' && buffer_[start] != '+' && buffer_[start] != '-' &&
               buffer_[start] != '\x03')
            ++start;
        buffer_.erase(0, start);
        if (buffer_.empty()) return std::nullopt;
        const char first = buffer_.front();
        if (first != '$') {
            buffer_.erase(0, 1);
            if (first == '+') return GdbInput{GdbInput::Kind::Ack, {}};
            if (first == '-') return GdbInput{GdbInput::Kind::Nack, {}};
            return GdbInput{GdbInput::Kind::Interrupt, {}};
        }
        const std::size_t hash = buffer_.find('#', 1);
        // A '$' before the end starts a new frame: the one before it was cut short.
        const std::size_t restart = buffer_.find('$', 1);
        // Also works when no '#' has come yet, since npos is larger than any position. From
        // "$m20$g#67" the part "$m20" is dropped and the g packet is read.
        if (restart < hash) {
            buffer_.erase(0, restart);
            continue;
        }
        // Both checksum digits must have arrived: "$g#6" waits, "$g#67" goes on.
        if (hash == std::string::npos || hash + 2 >= buffer_.size()) return std::nullopt;
        // A view into buffer_, so the payload has to be copied out before the erase below.
        const std::string_view body = std::string_view(buffer_).substr(1, hash - 1);
        const int high = HexValue(buffer_[hash + 1]), low = HexValue(buffer_[hash + 2]);
        GdbInput input{GdbInput::Kind::BadChecksum, {}};
        // Checked over the escaped bytes, as the sender summed them. A checksum with a character
        // that is no hex digit counts as bad too.
        if (high >= 0 && low >= 0 && GdbChecksum(body) == high * 16 + low)
            input = GdbInput{GdbInput::Kind::Packet, Unescape(body)};
        // A bad frame is removed as well, or it would be read again on the next call and block
        // those behind it.
        buffer_.erase(0, hash + 3);
        return input;
    }
}

// Looks past queued items for an interrupt byte and removes that byte alone, leaving the packets
// before it for Next.
bool GdbPacketReader::TakeInterrupt() {
    std::size_t i = 0;
    while (i < buffer_.size()) {
        if (buffer_[i] == '\x03') {
            buffer_.erase(i, 1);
            return true;
        }
        if (buffer_[i] == '$') {
            // Inside a frame 0x03 is data (an escaped '#' is sent as '}' and 0x03), so whole
            // frames are stepped over.
            const std::size_t hash = buffer_.find('#', i + 1);
            // A frame still arriving: what follows belongs to it.
            if (hash == std::string::npos || hash + 2 >= buffer_.size()) return false;
            i = hash + 3;
        } else {
            ++i;
        }
    }
    return false;
}

// Writes each byte in memory order, high digit first; a size of 0 gives an empty string.
std::string GdbHex(const void* bytes, std::size_t size) {
    std::string hex;
    hex.reserve(2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<const std::uint8_t*>(bytes)[i];
        hex += kHexDigits[byte >> 4];
        hex += kHexDigits[byte & 0xF];
    }
    return hex;
}

// Lowest byte first: 0x12345678 in 4 bytes gives "78563412". The count must not exceed 8, the size
// of the local array.
std::string GdbHexLittleEndian(std::uint64_t value, int bytes) {
    std::uint8_t ordered[8];
    for (int i = 0; i < bytes; ++i, value >>= 8) ordered[i] = static_cast<std::uint8_t>(value);
    return GdbHex(ordered, static_cast<std::size_t>(bytes));
}

// An odd number of digits is refused. Empty text is valid and gives an empty vector, so callers
// must tell that from nullopt.
std::optional<std::vector<std::uint8_t>> GdbParseHexBytes(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes(hex.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = HexValue(hex[2 * i]), low = HexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return bytes;
}

// Needs exactly two digits for each byte, so a value of the wrong width is refused and not padded.
std::optional<std::uint64_t> GdbParseHexLittleEndian(std::string_view hex, int bytes) {
    if (hex.size() != 2 * static_cast<std::size_t>(bytes)) return std::nullopt;
    const auto parsed = GdbParseHexBytes(hex);
    if (!parsed) return std::nullopt;
    std::uint64_t value = 0;
    // Starts from the last byte, the most significant one: "78563412" gives 0x12345678.
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | (*parsed)[static_cast<std::size_t>(i)];
    return value;
}

// For addresses, lengths and the like, which are sent with the highest digit first, unlike
// register values. Leading zeros are allowed.
std::optional<std::uint32_t> GdbParseHexNumber(std::string_view hex) {
    if (hex.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : hex) {
        const int digit = HexValue(c);
        if (digit < 0) return std::nullopt;
        value = value << 4 | static_cast<unsigned>(digit);
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// Both numbers are hex: "24000004,10" is 16 bytes from 0x24000004. Whether that memory exists is
// for the caller to find out.
std::optional<GdbMemoryRange> GdbParseMemoryRange(std::string_view text) {
    const auto split = SplitAt(text, ',');
    if (!split) return std::nullopt;
    const auto address = GdbParseHexNumber(split->first);
    const auto length = GdbParseHexNumber(split->second);
    if (!address || !length) return std::nullopt;
    return GdbMemoryRange{*address, *length};
}

std::optional<GdbMemoryWrite> GdbParseMemoryWrite(std::string_view packet) {
    if (packet.empty() || (packet.front() != 'M' && packet.front() != 'X')) return std::nullopt;
    // Cut at the first ':', because the raw bytes of an X packet may contain more of them.
    const auto split = SplitAt(packet.substr(1), ':');
    if (!split) return std::nullopt;
    const auto range = GdbParseMemoryRange(split->first);
    if (!range) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    if (packet.front() == 'M') {
        auto parsed = GdbParseHexBytes(split->second);
        if (!parsed) return std::nullopt;
        bytes = std::move(*parsed);
    } else {
        // X carries the bytes themselves, which the reader has already unescaped.
        bytes.assign(split->second.begin(), split->second.end());
    }
    // The data must match the announced length. "X0,0:" passes and gives a write of no bytes.
    if (bytes.size() != range->length) return std::nullopt;
    return GdbMemoryWrite{range->address, std::move(bytes)};
}

// "Z0,24000004,2" asks to insert type 0 at 0x24000004 with kind 2; a small z asks to remove it.
// Types above 4 are refused.
std::optional<GdbBreakpointRequest> GdbParseBreakpoint(std::string_view packet) {
    if (packet.size() < 2 || (packet.front() != 'Z' && packet.front() != 'z')) return std::nullopt;
    const auto type = SplitAt(packet.substr(1), ',');
    if (!type || type->first.size() != 1 || type->first[0] < '0' || type->first[0] > '4') return std::nullopt;
    const auto address = SplitAt(type->second, ',');
    if (!address) return std::nullopt;
    // Whatever follows a ';' after the kind is left out of the request.
    const std::string_view kind = address->second.substr(0, address->second.find(';'));
    const auto addressValue = GdbParseHexNumber(address->first);
    const auto kindValue = GdbParseHexNumber(kind);
    if (!addressValue || !kindValue) return std::nullopt;
    return GdbBreakpointRequest{packet.front() == 'Z', type->first[0] - '0', *addressValue, *kindValue};
}

// "qXfer:features:read:target.xml:0,ffb" gives the object features, the annex target.xml, offset 0
// and length 0xffb. Operations other than read are refused.
std::optional<GdbXferRead> GdbParseXferRead(std::string_view packet) {
    constexpr std::string_view kPrefix = "qXfer:";
    if (!packet.starts_with(kPrefix)) return std::nullopt;
    const auto object = SplitAt(packet.substr(kPrefix.size()), ':');
    if (!object) return std::nullopt;
    const auto operation = SplitAt(object->second, ':');
    if (!operation || operation->first != "read") return std::nullopt;
    // The annex may hold ':' itself; the range is after the last one.
    const std::size_t last = operation->second.rfind(':');
    if (last == std::string_view::npos) return std::nullopt;
    const auto range = GdbParseMemoryRange(operation->second.substr(last + 1));
    if (!range) return std::nullopt;
    return GdbXferRead{std::string(object->first), std::string(operation->second.substr(0, last)), range->address,
                       range->length};
}

// The first letter tells gdb whether to ask again. Of a 10-byte document, offset 0 with length 4
// gives "m" and 4 bytes; offset 8 gives "l" and the last 2.
std::string GdbXferChunk(std::string_view document, std::uint32_t offset, std::uint32_t length) {
    // Must come before substr, which throws for an offset beyond the end.
    if (offset >= document.size()) return "l";
    const std::string_view piece = document.substr(offset, length);
    return (offset + piece.size() >= document.size() ? "l" : "m") + std::string(piece);
}

// Accepts the vCont form and the older ones: "c" or "s" with an address straight after it, "C05"
// or "S05" with the address after a ';'. Without an address the request leaves it unset.
std::optional<GdbResumeRequest> GdbParseResume(std::string_view packet) {
    if (packet.starts_with("vCont")) return ParseVCont(packet.substr(5));
    if (packet.empty()) return std::nullopt;
    const char verb = packet.front();
    // Any other letter counts as Step only until the last branch below refuses it.
    GdbResumeRequest request{verb == 'c' || verb == 'C' ? GdbResume::Continue : GdbResume::Step, std::nullopt};
    std::string_view address;
    if (verb == 'c' || verb == 's') {
        address = packet.substr(1);
    } else if (verb == 'C' || verb == 'S') {
        std::string_view signal = packet.substr(1);
        if (const auto split = SplitAt(signal, ';')) {
            signal = split->first;
            address = split->second;
            // A ';' promises an address, so "C05;" is malformed while "C05" is not.
            if (address.empty()) return std::nullopt;
        }
        if (!GdbParseHexNumber(signal)) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!address.empty()) {
        request.address = GdbParseHexNumber(address);
        if (!request.address) return std::nullopt;
    }
    return request;
}

// The fpscr has the highest number, so one more than it is the count. Without an FPU the numbers
// end with the core registers.
int GdbRegisterCount(const GdbTarget& target) { return target.HasFpu() ? kGdbFpscr + 1 : kGdbCoreRegisters; }

// Gives 8 digits for a core register or the fpscr and 16 for a double, lowest byte first. A number
// the target does not have gives nullopt.
std::optional<std::string> GdbRegisterHex(GdbTarget& target, int n) {
    if (n < 0 || n >= GdbRegisterCount(target)) return std::nullopt;
    if (n < kGdbCoreRegisters) return GdbHexLittleEndian(target.CoreRegister(n), 4);
    if (n < kGdbFpscr) return GdbHexLittleEndian(target.DoubleRegister(n - kGdbFirstDouble), 8);
    return GdbHexLittleEndian(target.Fpscr(), 4);
}

bool GdbSetRegisterHex(GdbTarget& target, int n, std::string_view hex) {
    if (n < 0 || n >= GdbRegisterCount(target)) return false;
    const bool isDouble = n >= kGdbFirstDouble && n < kGdbFpscr;
    // Parsed in full before the target is touched: a wrong width or a bad digit changes nothing.
    const auto value = GdbParseHexLittleEndian(hex, isDouble ? 8 : 4);
    if (!value) return false;
    if (n < kGdbCoreRegisters)
        target.SetCoreRegister(n, static_cast<std::uint32_t>(*value));
    else if (isDouble)
        target.SetDoubleRegister(n - kGdbFirstDouble, *value);
    else
        target.SetFpscr(static_cast<std::uint32_t>(*value));
    return true;
}

std::string GdbAllRegistersHex(GdbTarget& target) {
    std::string hex;
    // The result can be dereferenced unchecked because n stays below the count that GdbRegisterHex
    // tests against.
    for (int n = 0; n < GdbRegisterCount(target); ++n) hex += *GdbRegisterHex(target, n);
    return hex;
}

// Works in two passes: the first cuts the text up and checks each value, the second writes.
// Malformed text therefore leaves the registers as they were.
bool GdbSetAllRegistersHex(GdbTarget& target, std::string_view hex) {
    const int count = GdbRegisterCount(target);
    std::vector<std::string_view> values;
    std::size_t at = 0;
    for (int n = 0; n < count; ++n) {
        // These widths must match those of GdbRegisterHex, or the values after the first mismatch
        // would be cut in the wrong places.
        const std::size_t digits = n >= kGdbFirstDouble && n < kGdbFpscr ? 16 : 8;
        if (at + digits > hex.size()) return false;
        values.push_back(hex.substr(at, digits));
        if (!GdbParseHexBytes(values.back())) return false;
        at += digits;
    }
    // Digits left over mean that gdb and the target disagree about the registers, so nothing is
    // written.
    if (at != hex.size()) return false;
    for (int n = 0; n < count; ++n) GdbSetRegisterHex(target, n, values[static_cast<std::size_t>(n)]);
    return true;
}

std::string GdbTargetXml(bool hasFpu) {
    // gdb checks the features by these names and the registers by their names; the
    // regnums are the numbers of p, P and the order of g.
    std::string xml =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE target SYSTEM \"gdb-target.dtd\">\n"
        "<target version=\"1.0\">\n"
        "  <architecture>arm</architecture>\n"
        "  <feature name=\"org.gnu.gdb.arm.m-profile\">\n";
    // Numbers 0 to 16 are the core registers; the pointer types on sp and pc let gdb show them as
    // addresses.
    for (int n = 0; n <= 12; ++n) xml += RegisterLine("r" + std::to_string(n), 32, n, "");
    xml += RegisterLine("sp", 32, 13, "data_ptr");
    xml += RegisterLine("lr", 32, 14, "");
    xml += RegisterLine("pc", 32, 15, "code_ptr");
    xml += RegisterLine("xpsr", 32, 16, "");
    xml += "  </feature>\n";
    // Must follow the target's HasFpu, which GdbRegisterCount uses; otherwise gdb would expect
    // another number of registers than g sends.
    if (hasFpu) {
        xml += "  <feature name=\"org.gnu.gdb.arm.vfp\">\n";
        for (int n = 0; n < 16; ++n)
            xml += RegisterLine("d" + std::to_string(n), 64, kGdbFirstDouble + n, "ieee_double");
        xml += RegisterLine("fpscr", 32, kGdbFpscr, "int");
        xml += "  </feature>\n";
    }
    return xml + "</target>\n";
}

}  // namespace tarnwick::emu
