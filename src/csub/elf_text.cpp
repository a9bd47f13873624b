/*
 * Reads bounded strings from a stream and formats addresses at a fixed width.
 */
#include "csub/elf_text.h"

#include <cstdio>

namespace tarnwick {

std::string ReadZeroTerminated(std::istream& file, std::uint64_t position, std::size_t maxLength) {
    std::string name;
    // Flags left by an earlier failed read would make the seek fail.
    file.clear();
    file.seekg(static_cast<std::streamoff>(position));
    char c;
    while (name.size() < maxLength && file.get(c) && c != '\0') name.push_back(c);
    return name;
}

std::string HexAddress(std::uint32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(value));
    return buf;
}

}  // namespace tarnwick
