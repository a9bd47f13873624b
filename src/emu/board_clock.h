#pragma once
// The board's time as tarnwick run counts it: the cycles the CSUB's instructions take on
// the board's core at its clock, plus the waits of the firmware's delay routines. The
// cycle counts follow the cores' manuals: close for the Cortex-M0+ (RP2040, 133 MHz),
// whose instructions take a fixed number of cycles; estimates for the Cortex-M33 (RP2350,
// 150 MHz) and the Cortex-M7 (CMM2, 480 MHz), whose pipelines, caches and branch
// prediction make the count depend on what ran before.
#include <cstdint>

#include "common/board.h"

namespace tarnwick::emu {

// Cycles of one instruction on a core, from its first halfwords. A conditional branch is
// given as not taken: BoardClock adds the cycles of a taken one when the next instruction
// shows it was.
struct InstructionCost {
    std::uint32_t cycles = 1;
    std::uint32_t size = 2;            // bytes
    bool conditionalBranch = false;    // B<cond>: one cycle more when taken
    std::uint32_t memoryAccesses = 0;  // loads and stores (each one cycle less on the RP2040's SIO)
};
InstructionCost CostOf(BoardCore core, std::uint16_t first, std::uint16_t second);

std::uint32_t ClockHz(BoardCore core);

class BoardClock {
public:
    explicit BoardClock(BoardCore core) : core_(core), hz_(ClockHz(core)) {}

    // An instruction at pc, about to run.
    void Instruction(std::uint32_t pc, std::uint16_t first, std::uint16_t second);
    // A load or store of the instruction that is running went to single-cycle I/O.
    void SingleCycleAccess();
    void WaitMicroseconds(std::uint64_t us) { waitedNs_ += us * 1000; }

    std::uint64_t Cycles() const { return cycles_; }
    std::uint64_t Nanoseconds() const;
    std::uint32_t Hz() const { return hz_; }

private:
    BoardCore core_;
    std::uint32_t hz_;
    std::uint64_t cycles_ = 0;
    std::uint64_t waitedNs_ = 0;
    std::uint32_t lastPc_ = 0;
    InstructionCost last_{};
    bool any_ = false;
};

}  // namespace tarnwick::emu
