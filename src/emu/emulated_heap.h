#pragma once
// The heap behind GetMemory, GetTempMemory and FreeMemory in tarnwick run. It keeps what
// the board's heap would not: which blocks are live, which were freed, and which were
// never freed, so that a CSUB that frees a block twice, frees an address it was never
// given, touches a block after freeing it or leaks one is caught on the PC.
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "common/board.h"

namespace tarnwick::emu {

enum class HeapKind {
    Lasting,    // GetMemory: lives until FreeMemory
    Temporary,  // GetTempMemory: freed by the firmware when the command ends
};

struct HeapBlock {
    std::uint32_t address = 0;
    std::uint32_t size = 0;  // as asked for
    HeapKind kind = HeapKind::Lasting;
    bool live = true;
};

enum class FreeResult { Freed, AlreadyFreed, NotABlock };

class EmulatedHeap {
public:
    explicit EmulatedHeap(AddressRange area);

    // A new block of `size` bytes on an 8-byte boundary, never touching another block
    // (a gap of 8 bytes lies between two, so that running off the end of one is seen);
    // nothing when there is no room. New memory is used before freed memory is reused,
    // so that a block freed twice is told from a block freed once and given out again.
    std::optional<std::uint32_t> Allocate(std::uint32_t size, HeapKind kind);
    FreeResult Free(std::uint32_t address);
    // True when all of [address, address + size) lies in one live block.
    bool InLiveBlock(std::uint64_t address, std::uint64_t size) const;
    // The freed block that holds the address, if there is one.
    std::optional<HeapBlock> FreedBlockAt(std::uint64_t address) const;
    // The blocks from GetMemory that are still live, by address.
    std::vector<HeapBlock> Leaks() const;

    const AddressRange& Area() const { return area_; }

private:
    std::optional<std::uint32_t> FindGap(std::uint32_t size) const;

    AddressRange area_;
    std::uint32_t next_;                         // start of the memory never given out
    std::map<std::uint32_t, HeapBlock> blocks_;  // live and freed, by address
};

}  // namespace tarnwick::emu
