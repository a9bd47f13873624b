#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/board.h"
#include "csub/bas_blocks.h"
#include "emu/csub_values.h"
#include "emu/emulated_pins.h"
#include "emu/emulated_screen.h"

namespace tarnwick::emu {

// Where the emulated call puts things. The CSUB goes anywhere (4-aligned) in the board's
// memory (Board::memory; on the CMM2 the SRAM part of the Cortex-M7 memory map, above the
// stack and the argument variables, and flash bank 2) clear of what the emulator keeps
// there; nothing else is mapped, so every other address is outside what the CSUB may
// touch. The stack and the arguments lie at the same place on every board (in the
// PicoMite's RAM, and where the CMM2's emulated SRAM is).
inline constexpr std::uint32_t kLoadAreaStart = 0x24000000;       // the CMM2's RAM for a CSUB
inline constexpr std::uint32_t kLoadAreaEnd = 0x40000000;         // exclusive; peripherals above
inline constexpr std::uint32_t kDefaultLoadAddress = 0x24000000;  // the CMM2's
inline constexpr std::uint32_t kStackBottom = 0x20000000;
inline constexpr std::uint32_t kStackSize = 0x10000;
// Each argument in a 4 KiB page of its own, every other page, its bytes at the page's end:
// a read or write past an argument leaves the mapped memory, which a run notices without
// looking at every access.
inline constexpr std::uint32_t kArgumentArea = 0x20100000;
inline constexpr std::uint32_t kArgumentStride = 0x2000;
inline constexpr std::uint32_t kArgumentPage = 0x1000;
inline constexpr std::uint32_t kArgumentSlot = 0x100;        // a string's bytes: its length, then up to 255 characters
inline constexpr std::uint32_t kReturnAddress = 0x0FFFFFF0;  // never mapped: reaching it is the return
inline constexpr std::uint64_t kDefaultMaxSteps = 5'000'000;

// The block cannot be called at all (no code, entry outside it, bad load address).
class CsubCallError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class RunOutcome {
    Returned,              // came back to MMBasic
    BadRead,               // read outside the CSUB, the arguments and the stack
    BadWrite,              // wrote outside the arguments and the stack
    StackOverflow,         // read or wrote below the stack, where a stack that grew too deep goes
    BadJump,               // ran code outside the CSUB
    StepLimit,             // did not return within the instruction limit
    UndefinedInstruction,  // an instruction the board's core does not have
    CpuFault,              // another fault the board would take as a HardFault
    ErrorCalled,           // ended the program through the firmware's error()
    UnservedCall,          // called an entry of the call table that tarnwick run does not serve
    FirmwareMisuse,        // gave a firmware routine what it cannot take (a block freed twice, ...)
    Killed,                // ended by the debugger (gdb's kill)
};

class GdbServer;

// Receives the console output of the firmware's routines as it comes.
using ConsoleSink = std::function<void(std::string_view)>;

struct RunOptions {
    BoardId board = BoardId::Cmm2;
    std::optional<std::uint32_t> loadAddress;  // default: the board's
    std::uint64_t maxSteps = kDefaultMaxSteps;
    std::optional<std::uint32_t> callTable;  // default: the board's
    std::string input;                       // what getConsole hands out, a byte a call
    ConsoleSink console;                     // may be empty
    // How many arguments the CSUB takes (its call format), when more than were given: the
    // rest are null pointers, and a fault at a null pointer then names them.
    std::size_t declaredArguments = 0;
    std::optional<ScreenSize> screenSize;  // default: the board's display (DefaultScreen)
    std::vector<PinInput> pinInputs;       // levels given to the pins from outside
    // Count the cycles of every instruction on the board's core (board_clock.h), so that
    // pin changes and timer() have the board's times; without it only the firmware's
    // delay routines move the clock.
    bool timing = false;
    // Count how often each instruction of the CSUB runs and each firmware routine is
    // called (RunResult::instructionRuns, firmwareCalls).
    bool profile = false;
    // Serve this gdb during the call (every instruction checked): the core stops before the
    // CSUB's first instruction, at gdb's breakpoints and steps, and at a fault, which gdb
    // is told with its signal; `gdbFault` hears the fault's message then.
    GdbServer* gdb = nullptr;
    std::function<void(const std::string&)> gdbFault;
};

struct RunResult {
    RunOutcome outcome = RunOutcome::Returned;
    std::uint32_t loadAddress = 0;
    std::uint32_t entry = 0;                       // without the Thumb bit
    std::vector<CsubValue> arguments;              // as the call left them (also after a fault)
    std::int64_t returnValue = 0;                  // r1:r0
    std::uint64_t steps = 0;                       // instructions run
    std::uint32_t pc = 0;                          // the instruction at fault
    std::uint32_t address = 0;                     // the address read, written or jumped to
    std::string function;                          // the function that holds pc, "" when not known
    std::string message;                           // one line naming cause, address and function
    std::string console;                           // what the firmware's routines printed
    std::uint64_t microseconds = 0;                // the time uSec waited, on the virtual clock
    std::vector<std::string> warnings;             // what the call left behind (memory never freed)
    std::uint64_t cycles = 0;                      // the core's cycles (RunOptions::timing)
    std::uint64_t nanoseconds = 0;                 // the board's time at the end: cycles and waits
    std::uint32_t clockHz = 0;                     // the core's clock the cycles were counted at
    std::shared_ptr<const EmulatedScreen> screen;  // the display as the call left it
    std::vector<int> pinLines;                     // the GPIOs that took part, by number
    std::vector<PinChange> pinChanges;             // their levels over time
    // With RunOptions::profile: how often each instruction ran, by address, and how often
    // each entry of the firmware's table was called, by name, in the order of first call.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> instructionRuns;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> takenBranches;  // conditional branches taken
    std::vector<std::pair<std::string, std::uint64_t>> firmwareCalls;
};

// Calls the block the way MMBasic calls a CSUB: its words at options.loadAddress, entry
// at the word after the first plus 4 * the first word in Thumb state, r0-r3 and then
// the stack holding pointers to the arguments (10 pointers, null for those not given),
// returning a 64-bit integer in r0 and r1. The board's call table is there with the
// firmware's routines behind it (emulated_firmware.h). The core follows the board:
//  - CMM2: Unicorn's "max" ARM model (a Cortex-A15 with the ARMv8 AArch32 instructions)
//    in Thumb state with its FPU on, which runs what gcc emits for the Cortex-M7 and
//    FPv5-D16 (Unicorn's Cortex-M7 model rejects double-precision instructions);
//  - PicoMite (RP2040): Unicorn's Cortex-M0, ARMv6-M as the Cortex-M0+ is: a 32-bit
//    Thumb-2 instruction is an undefined instruction, as on the chip;
//  - RP2350 PicoMite: Unicorn's Cortex-M33 with its single-precision FPU.
// The call runs first with the memory checks left to the emulator's mapping and the
// instructions counted a translated block at a time; a run that ends in any other way
// than a return (a fault, the step limit, a stop in the firmware), or that steps where the
// mapping cannot tell exactly, is run again with every instruction and every access
// checked, and that run's result is the answer: the messages name the exact instruction.
// Timing (RunOptions::timing) always checks every instruction.
// Throws CsubCallError when the block cannot be called (no code, an entry outside it, a
// load address or call table that does not fit) and ArgumentError for more than 10
// arguments.
RunResult RunCsub(const CsubBlock& block, const std::vector<CsubValue>& arguments, const RunOptions& options);

// The load address a call with these options uses, checked as RunCsub checks it: throws
// CsubCallError when the block cannot be called there.
std::uint32_t CheckedLoadAddress(const CsubBlock& block, const RunOptions& options);

// A second load address for the position check: about 1 MiB away and with different
// low bits, in the board's memory and clear of what the emulator keeps there (a few KiB
// away when 1 MiB does not fit). Throws CsubCallError when there is none.
// What is wrong with `address` as the place of a CSUB on `board` (not a multiple of 4, or
// outside the memory where the board keeps programs), with the places that would do; ""
// when nothing is.
std::string LoadAddressProblem(const Board& board, std::uint32_t address);

std::uint32_t SecondLoadAddress(std::uint32_t first, std::size_t words, const RunOptions& options = {});

// The differences between two runs of the same call at different load addresses, one
// line each (empty when they agree). Fault addresses are compared relative to the load
// address where they lie inside the CSUB. The value left in r1:r0 is compared only when
// the CSUB returns one (`returnsValue`): after a void function it is whatever the code
// last put there, often an address.
std::vector<std::string> CompareRuns(const RunResult& a, const RunResult& b, bool returnsValue);

}  // namespace tarnwick::emu
