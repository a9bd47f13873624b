#pragma once
// The board's I/O pins as tarnwick run keeps them: what each pin is configured as, the
// level it drives or is given, and every change with its time, for a Value Change Dump.
// Two ways lead to the same pins: the firmware's pin routines, which take the board's pin
// numbers (the PicoMite's physical pins: GP0 is pin 1), and on the RP2040 and RP2350 the
// single-cycle I/O block's registers, which take GPIO numbers.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/board.h"

namespace tarnwick::emu {

// ExtCfg's configurations that tarnwick run emulates (the firmware's EXT_ values).
inline constexpr int kPinUnused = 0;
inline constexpr int kPinDigitalIn = 2;
inline constexpr int kPinInterruptHigh = 6;
inline constexpr int kPinInterruptLow = 7;
inline constexpr int kPinDigitalOut = 8;
inline constexpr int kPinOpenCollector = 9;
inline constexpr int kPinInterruptBoth = 10;

// One line of the board: the pin number the firmware takes, and the GPIO it drives.
struct PinLine {
    int pin = 0;   // as ExtCfg takes it
    int gpio = 0;  // the GPIO number (the PicoMite's GPn; on the CMM2 the pin number)
};

// A level given from outside, from a time on (nanoseconds).
struct PinInput {
    std::uint64_t time = 0;
    int gpio = 0;
    bool level = false;
};

struct PinChange {
    std::uint64_t time = 0;  // nanoseconds
    int gpio = 0;
    char value = 'z';  // '0', '1', or 'z' when nothing drives the line
};

// The board's lines.
std::vector<PinLine> LinesOf(BoardId board);
// The highest pin number the board's ExtCurrentConfig holds.
int HighestPin(BoardId board);
// "GP5" on the PicoMite, "pin5" on the CMM2: the name in a VCD file and in --pin.
std::string LineName(BoardId board, int gpio);
// "GP5", "gp5" or the pin number "7" on the PicoMite; "5" or "pin5" on the CMM2. Throws
// std::invalid_argument naming the board's pins.
int GpioByName(BoardId board, const std::string& name);
// "GP5=1" (or "pin5=0", "7=1"): a level given to a pin for the whole run. Throws
// std::invalid_argument.
PinInput ParsePinSetting(BoardId board, const std::string& text);
// The pins a board has, for messages: "1-2, 4-7, 9-12, ...".
std::string PinList(BoardId board);

class EmulatedPins {
public:
    explicit EmulatedPins(BoardId board, std::vector<PinInput> inputs = {});

    // The line of a pin number, if the board has one there.
    std::optional<PinLine> LineOfPin(int pin) const;
    int ConfigOf(int pin) const;
    void Configure(const PinLine& line, int config, std::uint64_t now);
    void Drive(int gpio, bool level, std::uint64_t now);
    // The level on the line: what it drives, or what it is given, low when neither.
    bool Level(int gpio, std::uint64_t now) const;

    // The single-cycle I/O block (RP2040 and RP2350): a register's value and a write to
    // it; nothing when the board has no such register at that offset.
    std::optional<std::uint32_t> ReadSio(std::uint32_t offset, std::uint64_t now) const;
    bool WriteSio(std::uint32_t offset, std::uint32_t value, std::uint64_t now);
    // What a register of the block is, for messages ("GPIO_OUT_SET").
    std::string SioRegisterName(std::uint32_t offset) const;

    // Every change of the lines that took part, the first value of each at time 0.
    std::vector<PinChange> Changes(std::uint64_t end) const;
    std::vector<int> LinesUsed() const;

private:
    // What drives a line from a time on.
    struct DriveState {
        std::uint64_t time = 0;
        bool driven = false;
        bool level = false;
    };
    void SetOutputs(std::uint64_t out, std::uint64_t enable, std::uint64_t now);
    std::optional<bool> Given(int gpio, std::uint64_t now) const;
    char Shown(int gpio, const DriveState& drive, std::uint64_t now) const;

    BoardId board_;
    std::vector<PinLine> lines_;
    std::map<int, int> configs_;                     // by pin number
    std::uint64_t out_ = 0, enable_ = 0;             // GPIO_OUT and GPIO_OE, a bit a GPIO
    std::vector<PinInput> inputs_;                   // by time
    std::map<int, std::vector<DriveState>> drives_;  // the lines that took part, by GPIO number
};

}  // namespace tarnwick::emu
