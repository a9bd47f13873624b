#include <cstdint>
#include <cstdio>

#include "platform/platform.h"

namespace tarnwick::platform {

std::string SourceLockName(const std::string& sourcePathUtf8) {
    // FNV-1a of the full path: short, the same in every process.
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (unsigned char c : sourcePathUtf8) {
        hash ^= c;
        hash *= 0x100000001B3ull;
    }
    char name[48];
    std::snprintf(name, sizeof name, "tarnwick-build-%016llx.lock", static_cast<unsigned long long>(hash));
    return name;
}

}  // namespace tarnwick::platform
