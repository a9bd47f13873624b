#pragma once
// The instructions a run executes, counted a translated block at a time: the emulator's
// block hook costs one call per block where a hook per instruction costs one per
// instruction. A block is known by its first address and its size; its instructions are
// read from the CSUB's code once, when it is first seen.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace tarnwick::emu {

class BlockTally {
public:
    // The CSUB's code as it lies in memory from `begin`.
    BlockTally(std::uint32_t begin, std::vector<std::uint8_t> code);

    struct Block {
        std::uint32_t size = 0;          // bytes; 0: not seen yet
        std::uint32_t instructions = 0;  // Thumb instructions in those bytes
        std::uint64_t runs = 0;
        std::uint32_t last = 0;        // the address of its last instruction
        bool endsInCondition = false;  // that is a conditional branch (the caller says so)
        std::uint64_t taken = 0;       // the runs that took it
    };

    // The block of `size` bytes at `address`, when one of that size was seen there before;
    // nullptr otherwise (never seen, another size, or outside the code).
    Block* Known(std::uint32_t address, std::uint32_t size) {
        const std::uint32_t i = (address - begin_) / 2;
        if (address < begin_ || i >= blocks_.size() || blocks_[i].size != size) return nullptr;
        return &blocks_[i];
    }
    // Reads the block's instructions from the code and keeps them; nullptr when the block
    // does not lie inside the code. A block seen before at that address with another size
    // (translated again, or entered from elsewhere) takes its place; the runs of the old
    // one are kept by instruction.
    Block* Learn(std::uint32_t address, std::uint32_t size);

    // How often each instruction ran, by address, from the runs of the blocks (a block
    // that ran also ran all its instructions: a block cut short by a fault ends the run).
    std::vector<std::pair<std::uint32_t, std::uint64_t>> InstructionRuns() const;
    // How often each conditional branch that ends a block was taken, by its address.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> TakenBranches() const;

private:
    void Settle(std::size_t index, std::map<std::uint32_t, std::uint64_t>& runs) const;

    std::uint32_t begin_;
    std::vector<std::uint8_t> code_;
    std::vector<Block> blocks_;                       // by halfword from begin_
    std::map<std::uint32_t, std::uint64_t> settled_;  // runs of blocks replaced by another size
    std::map<std::uint32_t, std::uint64_t> settledTaken_;
};

// Whether a Thumb instruction whose first halfword is `first` is 32 bits wide.
inline bool IsWideThumbInstruction(std::uint16_t first) { return (first >> 11) >= 0x1D; }

}  // namespace tarnwick::emu
