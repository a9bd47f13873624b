// What tarnwick run --gdb takes from the user, and the line it gives back to paste.
#include "emu/gdb_client_line.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tarnwick::emu {
namespace {

TEST(GdbClientLine, AddressesAsUsersWriteThem) {
    const struct {
        const char* text;
        const char* host;
        std::uint16_t port;
    } good[] = {
        {"3333", "127.0.0.1", 3333},           {"0", "127.0.0.1", 0},       {"0.0.0.0:2331", "0.0.0.0", 2331},
        {"localhost:1234", "localhost", 1234}, {"[::1]:3333", "::1", 3333}, {"::1:3333", "::1", 3333},
    };
    for (const auto& c : good) {
        const GdbAddress a = ParseGdbAddress(c.text);
        EXPECT_EQ(a.host, c.host) << c.text;
        EXPECT_EQ(a.port, c.port) << c.text;
    }
    for (const char* bad : {"", "x", "65536", "-1", "host:", ":3333", "3333 ", "[]:1"})
        EXPECT_THROW(ParseGdbAddress(bad), std::invalid_argument) << bad;
}

TEST(GdbClientLine, QuotesThePathForTheShellAndForGdb) {
    // The path is quoted for gdb first, each " becoming \", then for the shell, where the ' closes
    // the quotes, is escaped and reopens them.
    EXPECT_EQ(GdbClientLine("/home/jo/it's \"here\"/a.elf", 0x24000004u, {"127.0.0.1", 3333}),
              "gdb-multiarch -q -ex 'symbol-file -o 0x24000004 \"/home/jo/it'\\''s \\\"here\\\"/a.elf\"' "
              "-ex 'set backtrace past-entry on' -ex 'target remote 127.0.0.1:3333'");
    // With no path there is no symbol-file command and the architecture is set instead; an IPv6
    // host gets its brackets back.
    EXPECT_EQ(GdbClientLine("", std::nullopt, {"::1", 2331}),
              "gdb-multiarch -q -ex 'set architecture arm' -ex 'target remote [::1]:2331'");
}

}  // namespace
}  // namespace tarnwick::emu
