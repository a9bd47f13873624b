#pragma once
// The relocation types of the ARM ELF ABI that code for an M-profile core carries, and
// how each reaches its symbol: what decides whether a reference survives the move of a
// CSUB to an address nobody knows at link time, and where a reference lands.
#include <cstdint>

#include "csub/elf_types.h"

namespace tarnwick {

// How a relocation reaches its symbol, which is what decides whether it survives the
// move to an unknown address.
enum class Reach {
    Other,
    Relative,  // PC-relative data or an address built from the pc
    Branch,    // a branch instruction: its target is in the instruction the linker wrote
    Absolute,
    Got,
    ThreadLocal,
};

struct RelocationKind {
    unsigned type;
    Reach reach;
    const char* name;  // as readelf shows it
};

// The kind of relocation type `type`; nullptr for one this table does not know.
const RelocationKind* KindOf(unsigned type);

}  // namespace tarnwick
