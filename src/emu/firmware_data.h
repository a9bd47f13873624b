#pragma once
// The firmware's variables that table entries point at, laid out in emulated RAM with the
// contents the board gives them: the routine pointers the display driver sets
// (DrawRectangle, DrawBitmap, ...), HRes and VRes, ExtCurrentConfig and the font table
// with its font. Entries tarnwick run cannot give faithful contents (the BASIC variable
// table, the interrupt hooks) point into an unmapped stretch instead, where any access
// stops the run with the entry's name.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/board.h"
#include "emu/call_table.h"

namespace tarnwick::emu {

inline constexpr AddressRange kFirmwareDataArea = {0x20022000, 0x20024000};
// Never mapped: a word a table entry's offset / 4 apart for each entry not emulated.
inline constexpr std::uint32_t kNotEmulatedArea = 0x5F000000;
inline constexpr std::uint32_t kNotEmulatedSlot = 0x100;

struct FirmwareVariable {
    AddressRange range;
    CallTableEntry entry;
};

class FirmwareData {
public:
    // The routine behind the entry at table offset n is at `routines` + n; the screen is
    // width x height pixels.
    FirmwareData(BoardId board, int width, int height, std::uint32_t cFuncRam, std::uint32_t routines);

    // The word the table holds for a data or routine-variable entry.
    std::uint32_t TableWord(const CallTableEntry& entry) const;
    // The bytes of the area, from kFirmwareDataArea.begin.
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    // True when all of [address, address + size) is the variables' (what a CSUB may read).
    bool Holds(std::uint64_t address, std::uint64_t size) const {
        return address >= kFirmwareDataArea.begin && address + size <= kFirmwareDataArea.begin + bytes_.size();
    }
    // Where ExtCurrentConfig[pin] lies.
    std::uint32_t PinConfigAddress(int pin) const;

    // "that is HRes, ..." for an address in the area or in the stretch not emulated; "" else.
    std::string Explain(std::uint64_t address) const;
    // The entry not emulated whose slot holds the address.
    std::optional<CallTableEntry> NotEmulatedAt(std::uint64_t address) const;

private:
    std::uint32_t Place(const CallTableEntry& entry, std::uint32_t size);
    void PutWord(std::uint32_t address, std::uint32_t word);

    BoardId board_;
    std::vector<std::uint8_t> bytes_;
    std::vector<FirmwareVariable> variables_;
    std::map<std::uint32_t, std::uint32_t> wordFor_;  // table offset -> table word
    std::uint32_t pinConfigs_ = 0;
};

}  // namespace tarnwick::emu
