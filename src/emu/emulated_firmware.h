#pragma once
// The firmware a CSUB calls, as tarnwick run emulates it. Real CSUBs reach the firmware
// through its call table (an array of 32-bit addresses at a fixed place, on the PicoMite
// also found through slot 7 of the vector table): to print, to allocate memory, to wait,
// to do floating point, to draw and to drive pins. Here every routine word of the table
// points at a routine of the emulator's: a `bx lr` whose effect is served in C++ just
// before it runs, so that the CSUB's registers and memory change as the board's routine
// would change them. The words that are addresses of the firmware's variables point at
// emulated RAM with the board's contents (firmware_data.h); the display and the pins the
// routines drive are kept in emulated_screen.h and emulated_pins.h, and time in
// board_clock.h.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/board.h"
#include "emu/board_clock.h"
#include "emu/call_table.h"
#include "emu/csub_emulator.h"
#include "emu/emulated_heap.h"
#include "emu/emulated_pins.h"
#include "emu/emulated_screen.h"
#include "emu/firmware_data.h"

namespace tarnwick::emu {

// What the emulator keeps in RAM for the firmware, the same on every board, beside the
// stack and the arguments (csub_emulator.h).
inline constexpr std::uint32_t kCFuncRamAddress = 0x20021000;
inline constexpr std::uint32_t kCFuncRamSize = 256;
inline constexpr AddressRange kHeapArea = {0x20030000, 0x20040000};
// The CMM2's frame buffer (page 0, where the CMM2 puts it) and the RP2040's and RP2350's
// single-cycle I/O block.
inline constexpr std::uint32_t kFrameBufferAddress = 0xD0000000;
inline constexpr std::uint32_t kSioAddress = 0xD0000000;
inline constexpr std::uint32_t kSioSize = 0x1000;

// A stretch the emulator maps for the firmware, and what it is (for messages).
struct FirmwarePart {
    AddressRange range;
    std::string what;  // "the call table"
};

// The emulated core's registers and memory, as a routine sees them.
class CoreAccess {
public:
    virtual ~CoreAccess() = default;
    virtual std::uint32_t Reg(int n) = 0;  // r0-r3
    virtual void SetReg(int n, std::uint32_t value) = 0;
    virtual std::uint32_t Sp() = 0;              // where arguments past the fourth word lie
    virtual std::uint64_t DoubleReg(int n) = 0;  // d0, d1: the bits of the double
    virtual void SetDoubleReg(int n, std::uint64_t bits) = 0;
    // Memory as the CSUB may read it (its code, stack, arguments, live heap blocks, ...):
    // false when any of the bytes is not the CSUB's to read.
    virtual bool ReadAsCsub(std::uint32_t address, void* bytes, std::uint32_t size) = 0;
    // Memory as the CSUB may write it: false (and nothing written) when any byte is not its.
    virtual bool WriteAsCsub(std::uint32_t address, const void* bytes, std::uint32_t size) = 0;
    virtual void Write(std::uint32_t address, const void* bytes, std::uint32_t size) = 0;
};

// Why a call into the firmware ends the run; `what` goes after the calling function's
// name: "calls IntToStr (entry 0x24 of the call table), which tarnwick run does not serve".
struct FirmwareStop {
    RunOutcome outcome;
    std::string what;
};

// What the firmware is given besides the board.
struct FirmwareSetup {
    std::optional<std::uint32_t> callTable;  // default: the board's
    std::string input;                       // what getConsole hands out
    ConsoleSink console;
    std::optional<ScreenSize> screenSize;  // default: the board's (DefaultScreen)
    std::vector<PinInput> pinInputs;
};

class EmulatedFirmware {
public:
    // The board's call table, or one at `callTable`; throws CsubCallError when that is not
    // a multiple of 4 or the table would lie across another part of the firmware.
    EmulatedFirmware(const Board& board, FirmwareSetup setup);
    EmulatedFirmware(const Board& board, std::optional<std::uint32_t> callTable, std::string input,
                     ConsoleSink console);

    const Board& BoardInfo() const { return board_; }
    std::uint32_t CallTable() const { return table_.begin; }
    const std::vector<FirmwarePart>& Parts() const { return parts_; }
    // The bytes to put into the emulated memory before the call: the table, the routines'
    // code, the firmware's variables, the vector table and VTOR (PicoMite).
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> Image() const;
    // The stretch of device memory the core reaches through ReadDevice and WriteDevice:
    // the CMM2's frame buffer, the PicoMite's SIO block.
    AddressRange DeviceRange() const { return device_; }

    bool MayRead(std::uint64_t address, std::uint64_t size) const;
    bool MayWrite(std::uint64_t address, std::uint64_t size) const;
    // True for the first instruction of a routine (a word of the routines' code).
    bool IsRoutine(std::uint32_t pc) const;
    // The table entry whose routine starts at pc, as the firmware names it ("entry 0xDC"
    // for a word the table has no name for).
    std::string RoutineName(std::uint32_t pc) const;
    // Whether the routine at pc hands out or takes back heap memory (GetMemory,
    // GetTempMemory, FreeMemory): the blocks' bounds are then checked access by access.
    bool IsHeapRoutine(std::uint32_t pc) const;
    // Does what the routine at pc does; a stop when the run ends there.
    std::optional<FirmwareStop> Serve(std::uint32_t pc, CoreAccess& core);
    // A load or store of the device memory, offset from DeviceRange().begin; a stop when
    // the board has nothing there that tarnwick run emulates.
    std::uint64_t ReadDevice(std::uint32_t offset, unsigned size, std::optional<FirmwareStop>& stop);
    void WriteDevice(std::uint32_t offset, unsigned size, std::uint64_t value, std::optional<FirmwareStop>& stop);
    // What a faulting address is, when it is the firmware's ("" otherwise): "that is the
    // call table", "that is memory freed with FreeMemory", ...
    std::string Explain(std::uint64_t address) const;

    // After the call: the memory from GetMemory that was never freed, one line each.
    std::vector<std::string> Leftovers() const;
    const std::string& Console() const { return console_; }
    std::uint64_t Microseconds() const { return microseconds_; }
    BoardClock& Clock() { return clock_; }
    const BoardClock& Clock() const { return clock_; }
    const std::shared_ptr<EmulatedScreen>& Screen() const { return screen_; }
    const EmulatedPins& Pins() const { return pins_; }
    bool IsSio(std::uint64_t address) const;

private:
    void Print(std::string_view text);
    std::optional<FirmwareStop> ServeEntry(const CallTableEntry& entry, CoreAccess& core);
    std::optional<FirmwareStop> ServeGraphics(const CallTableEntry& entry, CoreAccess& core);
    std::optional<FirmwareStop> ServePins(const CallTableEntry& entry, CoreAccess& core);
    std::optional<FirmwareStop> ServeIntToStr(CoreAccess& core);
    std::optional<std::string> ReadString(CoreAccess& core, std::uint32_t address);
    // The n-th word of a call's arguments: r0-r3, then the stack.
    std::optional<std::uint32_t> Argument(CoreAccess& core, int n);

    const Board& board_;
    AddressRange table_{}, routines_{}, vectors_{}, vtor_{}, cFuncRam_{}, device_{};
    std::vector<FirmwarePart> parts_;
    EmulatedHeap heap_;
    std::string input_;
    std::size_t inputRead_ = 0;
    ConsoleSink sink_;
    std::string console_;
    std::uint64_t microseconds_ = 0;
    BoardClock clock_;
    std::shared_ptr<EmulatedScreen> screen_;
    EmulatedPins pins_;
    FirmwareData data_;
};

}  // namespace tarnwick::emu
