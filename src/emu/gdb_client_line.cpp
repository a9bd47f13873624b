#include "emu/gdb_client_line.h"

#include <charconv>
#include <stdexcept>

#include "common/hex.h"

namespace tarnwick::emu {
namespace {

// Inside single quotes a POSIX shell takes everything as it stands but the quote itself.
std::string SingleQuoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// gdb splits a command's file argument as a shell would: double quotes, with \ before a
// double quote or a backslash inside them.
std::string GdbQuoted(const std::string& path) {
    std::string out = "\"";
    for (const char c : path) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

GdbAddress ParseGdbAddress(const std::string& text) {
    GdbAddress address;
    std::string port = text;
    if (const std::size_t colon = text.rfind(':'); colon != std::string::npos) {
        address.host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (address.host.size() >= 2 && address.host.front() == '[' && address.host.back() == ']')
            address.host = address.host.substr(1, address.host.size() - 2);
        if (address.host.empty()) throw std::invalid_argument("\"" + text + "\" names no host before the port");
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || error != std::errc() || end != port.data() + port.size() || value > 65535)
        throw std::invalid_argument("\"" + text + "\" is not [HOST:]PORT (a port from 1 to 65535, 0 for any free one)");
    address.port = static_cast<std::uint16_t>(value);
    return address;
}

std::string GdbClientLine(const std::string& elfPath, std::optional<std::uint32_t> offset, const GdbAddress& address) {
    const bool ipv6 = address.host.find(':') != std::string::npos;
    const std::string target =
        "target remote " + (ipv6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
    std::string line = "gdb-multiarch -q";
    // The file's entry point is the CSUB's first word, whose function gdb would take for the
    // program's start and not look past in a backtrace (nor finish).
    if (!elfPath.empty() && offset)
        line += " -ex " + SingleQuoted("symbol-file -o " + HexAddress(*offset) + " " + GdbQuoted(elfPath)) + " -ex " +
                SingleQuoted("set backtrace past-entry on");
    else
        line += " -ex " + SingleQuoted("set architecture arm");
    return line + " -ex " + SingleQuoted(target);
}

}  // namespace tarnwick::emu
