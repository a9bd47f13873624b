#pragma once
// What tarnwick run --gdb reads from the user and what it prints for them to paste: the
// address the server listens on, and the gdb-multiarch command line that loads the CSUB's
// symbols where the CSUB lies and connects.
#include <cstdint>
#include <optional>
#include <string>

namespace tarnwick::emu {

struct GdbAddress {
    std::string host = "127.0.0.1";  // the loopback address unless the user names another
    std::uint16_t port = 0;          // 0: any free port
};

// "3333", "127.0.0.1:3333", "0.0.0.0:3333", "[::1]:3333", "localhost:3333". Throws
// std::invalid_argument with a message that says what was wrong.
GdbAddress ParseGdbAddress(const std::string& text);

// gdb-multiarch -q -ex 'symbol-file -o 0x24000004 "/home/me/blink.elf"' -ex 'set backtrace past-entry on'
//   -ex 'target remote 127.0.0.1:3333'
// `elfPath` "" or no `offset`: no symbols (the architecture is named instead). Quoted for a
// POSIX shell: the -ex commands in single quotes, the path in double quotes inside them.
std::string GdbClientLine(const std::string& elfPath, std::optional<std::uint32_t> offset, const GdbAddress& address);

}  // namespace tarnwick::emu
