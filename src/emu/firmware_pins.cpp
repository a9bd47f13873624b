// The firmware's pin routines on the emulated pins: ExtCfg, ExtSet, ExtInp, PinSetBit and
// PinRead, with the board's pin numbers (on the PicoMite the physical pin: GP0 is pin 1).
#include "common/hex.h"
#include "emu/emulated_firmware.h"

namespace tarnwick::emu {
namespace {

// PinSetBit's offsets, from the PIC32's port registers the first MMBasic drove.
constexpr std::uint32_t kLatClear = 5;
constexpr std::uint32_t kLatSet = 6;
constexpr std::uint32_t kLatInvert = 7;
// The offset arrives as an unsigned register word, so -2 is compared as 0xFFFFFFFE and -3 as
// 0xFFFFFFFD.
constexpr auto kTrisSet = static_cast<std::uint32_t>(-2);    // make it an input
constexpr auto kTrisClear = static_cast<std::uint32_t>(-3);  // make it an output

// The configurations ExtSet may drive; any other one makes ExtSet a misuse.
bool IsOutput(int config) { return config == kPinDigitalOut || config == kPinOpenCollector; }

// ExtCfg refuses a configuration outside this list. One added here also belongs in the message
// ExtCfg prints.
bool IsEmulatedConfig(int config) {
    return config == kPinUnused || config == kPinDigitalIn || config == kPinInterruptHigh ||
           config == kPinInterruptLow || config == kPinInterruptBoth || IsOutput(config);
}

}  // namespace

// The pin number in r0 is checked before the routine is looked at, so each case below can rely on
// a valid line. A nullopt lets the CSUB go on, with any result already in its registers.
std::optional<FirmwareStop> EmulatedFirmware::ServePins(const CallTableEntry& entry, CoreAccess& core) {
    const std::string name = entry.name;
    const auto misuse = [](std::string what) { return FirmwareStop{RunOutcome::FirmwareMisuse, std::move(what)}; };
    const int pin = static_cast<int>(core.Reg(0));
    const auto line = pins_.LineOfPin(pin);
    if (!line)
        return misuse("passes " + name + " pin " + std::to_string(pin) + ", which is no I/O pin of " + board_.title +
                      " (" + PinList(board_.id) + (board_.id == BoardId::Cmm2 ? "" : "; GP0 is pin 1") + ")");
    // Read once, so that a level and the change based on it belong to the same instant.
    const std::uint64_t now = clock_.Nanoseconds();
    const std::string which = "pin " + std::to_string(pin) + " (" + LineName(board_.id, line->gpio) + ")";
    switch (entry.routine) {
        case Routine::ExtCfg: {
            const int config = static_cast<int>(core.Reg(1));
            // Checked before anything is changed: a refused configuration leaves the pin and its
            // word in memory alone. ExtCfg's third argument is not read.
            if (!IsEmulatedConfig(config))
                return misuse("configures " + which + " with ExtCfg as " + std::to_string(config) +
                              ", which tarnwick run does not emulate (it emulates 0 not configured, 2 digital "
                              "input, 6, 7 and 10 interrupt inputs, 8 digital output, 9 open collector)");
            pins_.Configure(*line, config, now);
            const auto word = static_cast<std::uint32_t>(config);
            // The configuration is kept twice, in pins_ and as a word in the emulated memory. Both
            // must change together, or a CSUB reading the word would see the old configuration.
            core.Write(data_.PinConfigAddress(pin), &word, 4);
            return std::nullopt;
        }
        case Routine::ExtSet:
            // ExtSet(int pin, long long value): the value in r2:r3.
            if (!IsOutput(pins_.ConfigOf(pin)))
                return misuse("sets " + which + " with ExtSet, but it is not configured as an output (ExtCfg(" +
                              std::to_string(pin) + ", 8, 0) first)");
            // Either half can make the value non-zero: 0x100000000 has r2 = 0 and r3 = 1 and
            // drives the pin high.
            pins_.Drive(line->gpio, (core.Reg(2) | core.Reg(3)) != 0, now);
            return std::nullopt;
        case Routine::ExtInp: {
            const bool level = pins_.Level(line->gpio, now);
            core.SetReg(0, level ? 1 : 0);
            // The result is 64 bits wide in r0:r1, so the upper half has to be cleared or the CSUB
            // would see what r1 held before the call.
            core.SetReg(1, 0);
            return std::nullopt;
        }
        // Here the result is one word, so r1 stays as it was.
        case Routine::PinRead: core.SetReg(0, pins_.Level(line->gpio, now) ? 1 : 0); return std::nullopt;
        case Routine::PinSetBit: {
            const std::uint32_t offset = core.Reg(1);
            // Taken before the pin is driven, because LATINV needs the level it is to invert.
            const bool level = pins_.Level(line->gpio, now);
            if (offset == kLatClear || offset == kLatSet || offset == kLatInvert) {
                // The expression is true for LATSET, false for LATCLR, and for LATINV the opposite
                // of the level just read.
                pins_.Drive(line->gpio, offset == kLatSet || (offset == kLatInvert && !level), now);
            } else if (offset == kTrisSet || offset == kTrisClear) {
                const int config = offset == kTrisSet ? kPinDigitalIn : kPinDigitalOut;
                // The same pair of steps as in ExtCfg, so a direction changed through PinSetBit
                // also shows in the configuration word.
                pins_.Configure(*line, config, now);
                const auto word = static_cast<std::uint32_t>(config);
                core.Write(data_.PinConfigAddress(pin), &word, 4);
            } else {
                // Printed as signed, so that an offset of -5 is not shown as 4294967291.
                return misuse("passes PinSetBit the offset " + std::to_string(static_cast<std::int32_t>(offset)) +
                              " for " + which + " (5 LATCLR, 6 LATSET, 7 LATINV, -2 TRISSET, -3 TRISCLR)");
            }
            return std::nullopt;
        }
        default: break;
    }
    return std::nullopt;
}

}  // namespace tarnwick::emu
