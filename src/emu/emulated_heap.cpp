/*
 * Hands out emulated heap memory from an area and remembers each block, live or freed, in a map
 * ordered by address. Allocation moves next_ upwards through untouched memory and searches between
 * live blocks only once that runs out. Freeing merely clears the live flag, so a second free or a
 * late access can still be recognised until the memory is reused.
 */
#include "emu/emulated_heap.h"

#include <algorithm>
#include <iterator>

namespace tarnwick::emu {
namespace {

constexpr std::uint32_t kAlign = 8;
constexpr std::uint32_t kGap = 8;

// The sums are 64-bit, so a size near 0xFFFFFFFF cannot wrap round to a small block.
std::uint64_t RoundUp(std::uint64_t v) { return (v + kAlign - 1) / kAlign * kAlign; }

// The bytes a block takes, its gap included.
std::uint64_t Footprint(std::uint32_t size) { return RoundUp(size == 0 ? 1 : size) + kGap; }

}  // namespace

EmulatedHeap::EmulatedHeap(AddressRange area)
    : area_{static_cast<std::uint32_t>(RoundUp(area.begin)), area.end}, next_(area_.begin) {}

std::optional<std::uint32_t> EmulatedHeap::FindGap(std::uint32_t size) const {
    std::uint64_t candidate = area_.begin;
    for (const auto& [address, block] : blocks_) {
        if (!block.live) continue;
        if (candidate + Footprint(size) <= address) return static_cast<std::uint32_t>(candidate);
        candidate = std::max<std::uint64_t>(candidate, address + Footprint(block.size));
    }
    if (candidate + Footprint(size) <= area_.end) return static_cast<std::uint32_t>(candidate);
    return std::nullopt;
}

std::optional<std::uint32_t> EmulatedHeap::Allocate(std::uint32_t size, HeapKind kind) {
    std::optional<std::uint32_t> at;
    if (std::uint64_t{next_} + Footprint(size) <= area_.end) {
        at = next_;
        next_ = static_cast<std::uint32_t>(next_ + Footprint(size));
    } else {
        at = FindGap(size);
        if (!at) return std::nullopt;
        // The freed blocks that lay here are gone: their memory is a new block's now.
        const std::uint64_t end = *at + Footprint(size);
        // Without this, a freed entry inside the new block would remain, and FreedBlockAt would
        // report live memory as freed.
        for (auto it = blocks_.begin(); it != blocks_.end();) {
            const bool overlaps = it->first < end && it->first + Footprint(it->second.size) > *at;
            it = !it->second.live && overlaps ? blocks_.erase(it) : std::next(it);
        }
    }
    blocks_[*at] = HeapBlock{*at, size, kind, true};
    return at;
}

FreeResult EmulatedHeap::Free(std::uint32_t address) {
    const auto it = blocks_.find(address);
    if (it == blocks_.end()) return FreeResult::NotABlock;
    if (!it->second.live) return FreeResult::AlreadyFreed;
    it->second.live = false;
    return FreeResult::Freed;
}

bool EmulatedHeap::InLiveBlock(std::uint64_t address, std::uint64_t size) const {
    // The last block starting at or below the address is the only one that can hold it, as blocks
    // do not overlap.
    auto it = blocks_.upper_bound(static_cast<std::uint32_t>(std::min<std::uint64_t>(address, 0xFFFFFFFF)));
    if (it == blocks_.begin()) return false;
    --it;
    const HeapBlock& b = it->second;
    // The bound is the size asked for, not the rounded one: byte 13 of a 13-byte block is already
    // outside.
    return b.live && address >= b.address && address + size <= std::uint64_t{b.address} + b.size;
}

std::optional<HeapBlock> EmulatedHeap::FreedBlockAt(std::uint64_t address) const {
    for (const auto& [begin, block] : blocks_)
        if (!block.live && address >= begin &&
            address < std::uint64_t{begin} + RoundUp(block.size == 0 ? 1 : block.size))
            return block;
    return std::nullopt;
}

std::vector<HeapBlock> EmulatedHeap::Leaks() const {
    std::vector<HeapBlock> leaks;
    for (const auto& [address, block] : blocks_)
        if (block.live && block.kind == HeapKind::Lasting) leaks.push_back(block);
    return leaks;
}

}  // namespace tarnwick::emu
