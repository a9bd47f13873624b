#pragma once
// tarnwick run --gdb: the server opened, the line for the user to paste, and the wait for
// gdb to connect.
#include <cstdint>
#include <memory>
#include <string>

#include "csub/bas_blocks.h"
#include "emu/gdb_client_line.h"
#include "emu/gdb_server.h"

namespace tarnwick::cli {

// Listens on `address`, prints the gdb-multiarch command that loads the symbols of the ELF
// file beside `basPath` at the CSUB's place (its first word at `load`, its entry at
// `entry`) and connects, and waits until gdb has connected. Throws emu::GdbServerError.
std::unique_ptr<emu::GdbServer> WaitForGdb(const emu::GdbAddress& address, const CsubBlock& block, std::uint32_t load,
                                           std::uint32_t entry, const std::string& basPath);

}  // namespace tarnwick::cli
