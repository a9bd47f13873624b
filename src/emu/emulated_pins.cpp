/*
 * Models the I/O lines of a board: which are driven, at what level, and what the outside world
 * puts on them over time. Configure, Drive and WriteSio all end in SetOutputs, which updates the
 * two bit masks out_ and enable_ and records each changed line's state with its time. Reads
 * combine those masks with the scheduled inputs, and Changes replays the recorded states and
 * inputs as one timeline. Callers pass the current time, which must not run backwards, since the
 * histories are appended in call order.
 */
#include "emu/emulated_pins.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>
#include <stdexcept>

namespace tarnwick::emu {
namespace {

// The Raspberry Pi Pico's 40 pins (and so the PicoMite's pin numbers) with the GPIO each
// carries; 41 to 44 are the GPIOs the board uses inside (GP23 power mode, GP24 VBUS
// sense, GP25 the LED, GP29 VSYS/3), which the PicoMite numbers past the header.
constexpr PinLine kPicoLines[] = {
    {1, 0},   {2, 1},   {4, 2},   {5, 3},   {6, 4},   {7, 5},   {9, 6},   {10, 7},  {11, 8},  {12, 9},
    {14, 10}, {15, 11}, {16, 12}, {17, 13}, {19, 14}, {20, 15}, {21, 16}, {22, 17}, {24, 18}, {25, 19},
    {26, 20}, {27, 21}, {29, 22}, {31, 26}, {32, 27}, {34, 28}, {41, 23}, {42, 24}, {43, 25}, {44, 29},
};

// The CMM2's 40-pin I/O connector: every pin but the supplies (1, 2, 4 and 17) and the
// grounds (6, 9, 14, 20, 25, 30, 34 and 39).
bool IsCmm2IoPin(int pin) {
    constexpr int kNotIo[] = {1, 2, 4, 6, 9, 14, 17, 20, 25, 30, 34, 39};
    return pin >= 1 && pin <= 40 && std::find(std::begin(kNotIo), std::end(kNotIo), pin) == std::end(kNotIo);
}

// The single-cycle I/O block's GPIO registers, which differ between the chips: the RP2350
// puts a register for GPIOs 32 to 47 after each of the RP2040's.
struct SioLayout {
    std::uint32_t in, out, outSet, outClr, outXor, oe, oeSet, oeClr, oeXor;
};
constexpr SioLayout kRp2040Sio = {0x004, 0x010, 0x014, 0x018, 0x01C, 0x020, 0x024, 0x028, 0x02C};
constexpr SioLayout kRp2350Sio = {0x004, 0x010, 0x018, 0x020, 0x028, 0x030, 0x038, 0x040, 0x048};
// Bits 30 and 31 are dropped from register reads and writes, so they never reach out_ or enable_.
constexpr std::uint64_t kSioGpios = 0x3FFFFFFF;  // GPIO 0 to 29 on the Pico and the Pico 2

const SioLayout& SioOf(BoardId board) { return board == BoardId::PicoMiteRp2350 ? kRp2350Sio : kRp2040Sio; }

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The whole text has to be a number: "5x", an empty text or a value too large for int gives
// nothing.
std::optional<int> Number(const std::string& text) {
    int v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

}  // namespace

// On the CMM2 a pin's number also serves as its gpio number, so the rest of the code can index
// both kinds of board alike.
std::vector<PinLine> LinesOf(BoardId board) {
    if (board != BoardId::Cmm2) return {std::begin(kPicoLines), std::end(kPicoLines)};
    std::vector<PinLine> lines;
    for (int pin = 1; pin <= 40; ++pin)
        if (IsCmm2IoPin(pin)) lines.push_back({pin, pin});
    return lines;
}

int HighestPin(BoardId board) { return board == BoardId::Cmm2 ? 40 : 44; }

std::string LineName(BoardId board, int gpio) { return (board == BoardId::Cmm2 ? "pin" : "GP") + std::to_string(gpio); }

std::string PinList(BoardId board) {
    std::vector<int> pins;
    for (const PinLine& l : LinesOf(board)) pins.push_back(l.pin);
    std::sort(pins.begin(), pins.end());
    std::string list;
    // Joins consecutive pins into ranges: i is the start of a run and j its last member. The
    // CMM2's list begins "3, 5, 7-8, 10-13".
    for (std::size_t i = 0; i < pins.size();) {
        std::size_t j = i;
        while (j + 1 < pins.size() && pins[j + 1] == pins[j] + 1) ++j;
        list += (list.empty() ? "" : ", ") + std::to_string(pins[i]) +
                (j > i ? "-" + std::to_string(pins[j]) : std::string());
        i = j + 1;
    }
    return list;
}

// Case does not matter. On the Pico boards "GP5" is GPIO 5, but a bare "5" is header pin 5, which
// carries GPIO 3; on the CMM2 "pin5" and "5" mean the same.
int GpioByName(BoardId board, const std::string& name) {
    const std::string lower = Lower(name);
    const std::vector<PinLine> lines = LinesOf(board);
    const bool cmm2 = board == BoardId::Cmm2;
    if (!cmm2 && lower.rfind("gp", 0) == 0) {
        const auto gpio = Number(lower.substr(2));
        for (const PinLine& l : lines)
            if (gpio && l.gpio == *gpio) return l.gpio;
    } else {
        const auto pin = Number(cmm2 && lower.rfind("pin", 0) == 0 ? lower.substr(3) : lower);
        for (const PinLine& l : lines)
            if (pin && l.pin == *pin) return l.gpio;
    }
    throw std::invalid_argument("\"" + name + "\" is no I/O pin of " + BoardById(board).title +
                                (cmm2 ? " (its pins are " + PinList(board) + ")"
                                      : " (give GP0 to GP29, or a pin number: " + PinList(board) + "; GP0 is pin 1)"));
}

PinInput ParsePinSetting(BoardId board, const std::string& text) {
    const std::size_t eq = text.find('=');
    const std::string level = eq == std::string::npos ? "" : text.substr(eq + 1);
    if (eq == std::string::npos || (level != "0" && level != "1"))
        throw std::invalid_argument("\"" + text + "\" is not PIN=LEVEL (such as " +
                                    (board == BoardId::Cmm2 ? "pin5=1" : "GP5=1") + ", the level 0 or 1)");
    // The leading 0 is the time, so the level holds from the start of the run. GpioByName throws
    // for an unknown pin.
    return {0, GpioByName(board, text.substr(0, eq)), level == "1"};
}

EmulatedPins::EmulatedPins(BoardId board, std::vector<PinInput> inputs)
    : board_(board), lines_(LinesOf(board)), inputs_(std::move(inputs)) {
    // Given stops at the first input later than the time asked about, so it needs this order.
    // Being stable, the sort leaves inputs with equal times as they were given, and the last of
    // them wins.
    std::stable_sort(inputs_.begin(), inputs_.end(),
                     [](const PinInput& a, const PinInput& b) { return a.time < b.time; });
    // An undriven state at time 0 makes a line with an input count as used, even if the CSUB never
    // drives it.
    for (const PinInput& in : inputs_) drives_.try_emplace(in.gpio, std::vector<DriveState>{{0, false, false}});
}

std::optional<PinLine> EmulatedPins::LineOfPin(int pin) const {
    for (const PinLine& l : lines_)
        if (l.pin == pin) return l;
    return std::nullopt;
}

int EmulatedPins::ConfigOf(int pin) const {
    const auto it = configs_.find(pin);
    return it == configs_.end() ? kPinUnused : it->second;
}

// Only the enable bit changes. A level set by Drive while the pin was not an output stays in out_
// and appears on the line once the pin becomes one.
void EmulatedPins::Configure(const PinLine& line, int config, std::uint64_t now) {
    configs_[line.pin] = config;
    const std::uint64_t bit = std::uint64_t{1} << line.gpio;
    const bool output = config == kPinDigitalOut || config == kPinOpenCollector;
    SetOutputs(out_, output ? enable_ | bit : enable_ & ~bit, now);
}

void EmulatedPins::Drive(int gpio, bool level, std::uint64_t now) {
    const std::uint64_t bit = std::uint64_t{1} << gpio;
    SetOutputs(level ? out_ | bit : out_ & ~bit, enable_, now);
}

std::optional<bool> EmulatedPins::Given(int gpio, std::uint64_t now) const {
    std::optional<bool> level;
    for (const PinInput& in : inputs_) {
        if (in.time > now) break;
        if (in.gpio == gpio) level = in.level;
    }
    return level;
}

bool EmulatedPins::Level(int gpio, std::uint64_t now) const {
    // The mask is 64 bits wide because CMM2 gpio numbers go up to 40.
    const std::uint64_t bit = std::uint64_t{1} << gpio;
    // A driven line reads back its own output, whatever input is scheduled for it; an undriven
    // line with no input yet reads low.
    if (enable_ & bit) return (out_ & bit) != 0;
    return Given(gpio, now).value_or(false);
}

void EmulatedPins::SetOutputs(std::uint64_t out, std::uint64_t enable, std::uint64_t now) {
    // A level change on a line that is not enabled counts too, so its history can hold states that
    // look the same from outside; Changes filters those out.
    const std::uint64_t changed = (out ^ out_) | (enable ^ enable_);
    out_ = out;
    enable_ = enable;
    for (int gpio = 0; gpio < 64; ++gpio) {
        const std::uint64_t bit = std::uint64_t{1} << gpio;
        if (!(changed & bit)) continue;
        std::vector<DriveState>& history = drives_[gpio];
        const DriveState next = {now, (enable & bit) != 0, (out & bit) != 0};
        // Several changes at one time leave only the last: set high and then low at time 50 is
        // recorded as low at 50, with no pulse.
        if (!history.empty() && history.back().time == now)
            history.back() = next;
        else
            history.push_back(next);
    }
}

// The drive wins over a given input; 'z' means that neither sets the line.
char EmulatedPins::Shown(int gpio, const DriveState& drive, std::uint64_t now) const {
    if (drive.driven) return drive.level ? '1' : '0';
    const auto given = Given(gpio, now);
    return given ? (*given ? '1' : '0') : 'z';
}

// A line is listed if it has an input or its output or enable bit has ever changed; configuring an
// idle line as an input adds nothing.
std::vector<int> EmulatedPins::LinesUsed() const {
    std::vector<int> gpios;
    for (const auto& [gpio, history] : drives_) gpios.push_back(gpio);
    return gpios;
}

// For each line, works out what it shows at every moment something could have changed and keeps
// only the real differences. With an input of 1 from time 0 and the line driven low at 50, the
// result is '1' at 0 and '0' at 50.
std::vector<PinChange> EmulatedPins::Changes(std::uint64_t end) const {
    std::vector<PinChange> changes;
    for (const auto& [gpio, history] : drives_) {
        std::set<std::uint64_t> times = {0};
        for (const DriveState& d : history) times.insert(d.time);
        for (const PinInput& in : inputs_)
            if (in.gpio == gpio && in.time <= end) times.insert(in.time);
        // No shown value equals 0, so the state at time 0 is always reported as the starting
        // point.
        char last = 0;
        DriveState drive;  // nothing drives a line before its first change
        std::size_t next = 0;
        for (const std::uint64_t t : times) {
            while (next < history.size() && history[next].time <= t) drive = history[next++];
            const char v = Shown(gpio, drive, t);
            if (v != last) changes.push_back({t, gpio, v});
            last = v;
        }
    }
    // The changes were gathered line by line; this merges them into one sequence by time.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const PinChange& a, const PinChange& b) { return a.time < b.time; });
    return changes;
}

// Nothing is returned for the CMM2 or for an offset that is not one of the GPIO registers. The
// set, clear and xor registers read back the same value as the plain register they act on.
std::optional<std::uint32_t> EmulatedPins::ReadSio(std::uint32_t offset, std::uint64_t now) const {
    if (board_ == BoardId::Cmm2) return std::nullopt;
    const SioLayout& r = SioOf(board_);
    if (offset == r.in) {
        std::uint32_t in = 0;
        for (const PinLine& l : lines_)
            if (Level(l.gpio, now)) in |= 1u << l.gpio;
        return in;
    }
    if (offset == r.out || offset == r.outSet || offset == r.outClr || offset == r.outXor)
        return static_cast<std::uint32_t>(out_ & kSioGpios);
    if (offset == r.oe || offset == r.oeSet || offset == r.oeClr || offset == r.oeXor)
        return static_cast<std::uint32_t>(enable_ & kSioGpios);
    return std::nullopt;
}

// Works out new masks from the current ones and applies them in one step. With outputs 0110,
// writing 0011 gives 0111 through set, 0100 through clear and 0101 through xor. The pin
// configurations are not touched, so ConfigOf still returns what Configure stored. False means no
// such writable register, and nothing has changed.
bool EmulatedPins::WriteSio(std::uint32_t offset, std::uint32_t value, std::uint64_t now) {
    if (board_ == BoardId::Cmm2) return false;
    const SioLayout& r = SioOf(board_);
    const std::uint64_t v = value & kSioGpios;
    std::uint64_t out = out_, oe = enable_;
    if (offset == r.out)
        out = v;
    else if (offset == r.outSet)
        out |= v;
    else if (offset == r.outClr)
        out &= ~v;
    else if (offset == r.outXor)
        out ^= v;
    else if (offset == r.oe)
        oe = v;
    else if (offset == r.oeSet)
        oe |= v;
    else if (offset == r.oeClr)
        oe &= ~v;
    else if (offset == r.oeXor)
        oe ^= v;
    else
        return false;
    SetOutputs(out, oe, now);
    return true;
}

// The name depends on the chip: offset 0x018 is GPIO_OUT_CLR on the RP2040 but GPIO_OUT_SET on the
// RP2350. An offset without a GPIO register gives an empty text.
std::string EmulatedPins::SioRegisterName(std::uint32_t offset) const {
    const SioLayout& r = SioOf(board_);
    const std::pair<std::uint32_t, const char*> names[] = {
        {r.in, "GPIO_IN"},          {r.out, "GPIO_OUT"},        {r.outSet, "GPIO_OUT_SET"},
        {r.outClr, "GPIO_OUT_CLR"}, {r.outXor, "GPIO_OUT_XOR"}, {r.oe, "GPIO_OE"},
        {r.oeSet, "GPIO_OE_SET"},   {r.oeClr, "GPIO_OE_CLR"},   {r.oeXor, "GPIO_OE_XOR"}};
    for (const auto& [at, name] : names)
        if (at == offset) return name;
    return "";
}

}  // namespace tarnwick::emu
