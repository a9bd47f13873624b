#pragma once
// The command line's side of placing a board's address in a CSUB (csub/csub_address):
// the address as the user types it, the --base option, and the source line from the
// toolchain's addr2line.
#include <cstdint>
#include <string>
#include <vector>

#include "csub/csub_address.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace tarnwick::cli {

// What the user copies from the board: up to 8 hexadecimal digits (1000A2C4), 0x or &H in
// front, or "PC=" as the fault line has it. A UsageError names `what` otherwise.
std::uint32_t ParseHexAddress(const std::string& text, const std::string& what);

// --base ADDR of the commands that show the board's console (needing `partner` when given).
void AddBaseOption(CLI::App* cmd, std::string& base, CLI::Option* partner = nullptr);

// The source lines from arm-none-eabi-addr2line of the toolchain: the folder given
// (--toolchain), else the saved one, else the one on PATH.
SourceLineFinder Addr2LineFinder(const std::string& toolchainGiven);

// "FILE:LINE" (the file's name without its folder) of each address linked in the ELF file,
// from one run of the toolchain's addr2line; "" where it knows none (the libraries' code).
// All "" when the file has no line information or addr2line cannot be run.
std::vector<std::string> SourceLinesOf(const std::string& toolchainGiven, const std::string& elfPath,
                                       const std::vector<std::uint32_t>& linked);

}  // namespace tarnwick::cli
