#pragma once
#include <cstdint>
#include <istream>
#include <string>

namespace tarnwick {

// A zero-terminated name at `position` of an ELF file, read byte by byte; at most
// `maxLength` characters are kept (the file's names have no other limit).
std::string ReadZeroTerminated(std::istream& file, std::uint64_t position, std::size_t maxLength = 255);

// "0x0000ABCD": how the checks print addresses.
std::string HexAddress(std::uint32_t value);

}  // namespace tarnwick
