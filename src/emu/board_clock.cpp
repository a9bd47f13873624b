#include "emu/board_clock.h"

#include <bit>

namespace tarnwick::emu {
namespace {

bool IsWide(std::uint16_t first) { return (first >> 11) >= 0x1D; }

// The Cortex-M0+ (its technical reference manual's table of instruction timings, with the
// RP2040's single-cycle multiplier): data processing 1; loads and stores 2; LDM, STM,
// PUSH and POP 1 + N; POP with pc 3 + N; B 2; B<cond> 1, or 2 when taken; BX, BLX and a
// write to pc 2; BL 3; MRS, MSR and the barriers 3.
InstructionCost ThumbCost(std::uint16_t op, bool multiplyIsFast) {
    InstructionCost c;
    const int top = op >> 12;
    if ((op & 0xFC00) == 0x4000) {  // data processing (MULS among them)
        if ((op & 0xFFC0) == 0x4340 && !multiplyIsFast) c.cycles = 32;
    } else if ((op & 0xFC00) == 0x4400) {  // ADD, CMP, MOV of high registers, BX, BLX
        const bool toPc = (op & 0x0300) != 0x0100 && (op & 0x0300) != 0x0300 && ((op & 0x87) == 0x87);
        if ((op & 0xFF00) == 0x4700 || toPc) c.cycles = 2;
    } else if ((op & 0xF800) == 0x4800 || top == 5 || top == 6 || top == 7 || top == 8 || top == 9) {
        c.cycles = 2;  // LDR literal, and every load and store of one register
        c.memoryAccesses = 1;
    } else if ((op & 0xFE00) == 0xB400) {  // PUSH
        const auto n = static_cast<std::uint32_t>(std::popcount(static_cast<unsigned>(op & 0x1FF)));
        c.cycles = 1 + n;
        c.memoryAccesses = n;
    } else if ((op & 0xFE00) == 0xBC00) {  // POP
        const auto n = static_cast<std::uint32_t>(std::popcount(static_cast<unsigned>(op & 0xFF)));
        c.cycles = (op & 0x100) ? 3 + n : 1 + n;
        c.memoryAccesses = n + ((op & 0x100) ? 1 : 0);
    } else if (top == 0xC) {  // LDM, STM
        const auto n = static_cast<std::uint32_t>(std::popcount(static_cast<unsigned>(op & 0xFF)));
        c.cycles = 1 + n;
        c.memoryAccesses = n;
    } else if (top == 0xD && (op & 0x0F00) < 0x0E00) {
        c.conditionalBranch = true;
    } else if ((op & 0xF800) == 0xE000) {
        c.cycles = 2;
    }
    return c;
}

// The 32-bit instructions of ARMv6-M (BL, MSR, MRS and the barriers) all take 3.
InstructionCost WideCostM0() {
    InstructionCost c;
    c.size = 4;
    c.cycles = 3;
    return c;
}

// An estimate for the Thumb-2 instructions of the Cortex-M33 and M7: one cycle, two for
// loads, stores and branches, BL 2, division 6 (the manuals give 2 to 12).
InstructionCost WideEstimate(std::uint16_t first, std::uint16_t second) {
    InstructionCost c;
    c.size = 4;
    if ((first & 0xFFF0) == 0xFB90 || (first & 0xFFF0) == 0xFBB0) {
        c.cycles = 6;  // SDIV, UDIV
    } else if ((first & 0xF800) == 0xF000 && (second & 0x8000) == 0x8000) {
        c.cycles = 2;  // B.W, BL, B<cond>.W
        if ((second & 0x5000) == 0 && (first & 0x0380) != 0x0380) c.cycles = 1, c.conditionalBranch = true;
    } else if ((first & 0xFE00) == 0xF800) {
        c.cycles = 2;  // LDR, STR and their byte, halfword and signed forms
        c.memoryAccesses = 1;
    } else if ((first & 0xFE40) == 0xE840) {
        c.cycles = 3;  // LDRD, STRD
        c.memoryAccesses = 2;
    } else if ((first & 0xFF80) == 0xE880 || (first & 0xFF80) == 0xE900) {
        const auto n = static_cast<std::uint32_t>(std::popcount(static_cast<unsigned>(second & 0xDFFF)));
        c.cycles = 1 + n;  // LDM, STM
        c.memoryAccesses = n;
    }
    return c;
}

}  // namespace

std::uint32_t ClockHz(BoardCore core) {
    switch (core) {
        case BoardCore::CortexM0Plus: return 133'000'000;
        case BoardCore::CortexM33: return 150'000'000;
        case BoardCore::CortexM7: break;
    }
    return 480'000'000;
}

InstructionCost CostOf(BoardCore core, std::uint16_t first, std::uint16_t second) {
    if (core == BoardCore::CortexM0Plus) return IsWide(first) ? WideCostM0() : ThumbCost(first, true);
    InstructionCost c = IsWide(first) ? WideEstimate(first, second) : ThumbCost(first, true);
    // The M7 issues two instructions a cycle where it can and predicts branches: as an
    // estimate, every instruction but division takes a cycle there.
    if (core == BoardCore::CortexM7 && c.cycles < 6) c.cycles = 1, c.conditionalBranch = false;
    return c;
}

void BoardClock::Instruction(std::uint32_t pc, std::uint16_t first, std::uint16_t second) {
    if (any_ && last_.conditionalBranch && pc != lastPc_ + last_.size) ++cycles_;  // taken: the pipeline refills
    last_ = CostOf(core_, first, second);
    lastPc_ = pc;
    any_ = true;
    cycles_ += last_.cycles;
}

void BoardClock::SingleCycleAccess() {
    // The RP2040's SIO answers in the cycle of the access: a load or store of one register
    // takes 1 cycle there, not 2.
    if (core_ == BoardCore::CortexM0Plus && last_.memoryAccesses == 1 && last_.cycles == 2) {
        --cycles_;
        last_.cycles = 1;
    }
}

std::uint64_t BoardClock::Nanoseconds() const {
    // cycles * 1e9 / hz without overflow for any count a run can reach.
    return cycles_ / hz_ * 1'000'000'000ull + (cycles_ % hz_) * 1'000'000'000ull / hz_ + waitedNs_;
}

}  // namespace tarnwick::emu
