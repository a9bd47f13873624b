/*
 * Turns run counts per block into counts per instruction. Learn measures a block and hands out its
 * entry, Known finds it again, and the holder of the pointer adds to its counts. An entry that is
 * learned anew first passes its counts to the settled maps, which both reports start from.
 */
#include "emu/block_tally.h"

namespace tarnwick::emu {

BlockTally::BlockTally(std::uint32_t begin, std::vector<std::uint8_t> code)
    : begin_(begin), code_(std::move(code)), blocks_(code_.size() / 2) {}

BlockTally::Block* BlockTally::Learn(std::uint32_t address, std::uint32_t size) {
    const std::uint64_t offset = std::uint64_t{address} - begin_;
    if (address < begin_ || address % 2 != 0 || offset + size > code_.size()) return nullptr;
    Block& block = blocks_[offset / 2];
    // Has to come before the reset below: Settle walks the old block by the size still stored in
    // it.
    if (block.runs != 0) Settle(offset / 2, settled_);
    if (block.taken != 0) settledTaken_[block.last] += block.taken;
    block = Block{};
    block.size = size;
    // A 6-byte block of a 2-byte and then a 4-byte instruction gives 2 instructions, with last at
    // offset 2.
    for (std::uint64_t at = offset; at < offset + size; ++block.instructions) {
        block.last = begin_ + static_cast<std::uint32_t>(at);
        const auto first = static_cast<std::uint16_t>(code_[at] | code_[at + 1] << 8);
        at += IsWideThumbInstruction(first) ? 4 : 2;
    }
    return &block;
}

void BlockTally::Settle(std::size_t index, std::map<std::uint32_t, std::uint64_t>& runs) const {
    const Block& block = blocks_[index];
    for (std::size_t at = index * 2; at < index * 2 + block.size;) {
        runs[begin_ + static_cast<std::uint32_t>(at)] += block.runs;
        const auto first = static_cast<std::uint16_t>(code_[at] | code_[at + 1] << 8);
        at += IsWideThumbInstruction(first) ? 4 : 2;
    }
}

std::vector<std::pair<std::uint32_t, std::uint64_t>> BlockTally::InstructionRuns() const {
    // Works on a copy, so that asking twice does not add the current blocks twice.
    std::map<std::uint32_t, std::uint64_t> runs = settled_;
    for (std::size_t i = 0; i < blocks_.size(); ++i)
        if (blocks_[i].runs != 0) Settle(i, runs);
    return {runs.begin(), runs.end()};
}

std::vector<std::pair<std::uint32_t, std::uint64_t>> BlockTally::TakenBranches() const {
    std::map<std::uint32_t, std::uint64_t> taken = settledTaken_;
    for (const Block& block : blocks_)
        if (block.taken != 0) taken[block.last] += block.taken;
    return {taken.begin(), taken.end()};
}

}  // namespace tarnwick::emu
