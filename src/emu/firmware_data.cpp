/*
 * Builds an image of the firmware's variables and the table words that point at them. The
 * constructor does all the laying out: it walks the board's known entries, Place appends room to
 * bytes_ and gives its emulated address, and PutWord fills it. Afterwards the other public methods
 * only look things up, turning an entry into its table word or an address back into an entry or a
 * message.
 */
#include "emu/firmware_data.h"

#include <cstring>

#include "common/hex.h"
#include "emu/emulated_pins.h"
#include "emu/firmware_font.h"

namespace tarnwick::emu {
namespace {

constexpr std::uint32_t kFontSlots = 16;  // FontTable[16]: font 1 first

}  // namespace

FirmwareData::FirmwareData(BoardId board, int width, int height, std::uint32_t cFuncRam, std::uint32_t routines)
    : board_(board) {
    std::uint32_t fontTable = 0;
    for (const CallTableEntry& e : KnownEntries(board)) {
        switch (e.routine) {
            case Routine::CFuncRam: wordFor_[e.offset] = cFuncRam; break;
            // Each such entry gets its own slot, so that a faulting address tells which one was
            // used: offset 0x44 is entry 17 and points at 0x5F001100. NotEmulatedAt reverses this.
            case Routine::NotEmulated: wordFor_[e.offset] = kNotEmulatedArea + e.offset / 4 * kNotEmulatedSlot; break;
            case Routine::HRes: PutWord(wordFor_[e.offset] = Place(e, 4), static_cast<std::uint32_t>(width)); break;
            case Routine::VRes: PutWord(wordFor_[e.offset] = Place(e, 4), static_cast<std::uint32_t>(height)); break;
            case Routine::PinConfigs:
                // int ExtCurrentConfig[pins + 1], all "not configured" (0) at the start.
                pinConfigs_ = wordFor_[e.offset] = Place(e, 4 * static_cast<std::uint32_t>(HighestPin(board) + 1));
                break;
            case Routine::FontTable: fontTable = wordFor_[e.offset] = Place(e, 4 * kFontSlots); break;
            default:
                // The variable holds a code pointer, and its low bit is set because Arm Cortex-M
                // cores take that bit as the mark of Thumb code. Entries of other kinds get no
                // word here.
                if (e.kind == EntryKind::RoutineVariable)
                    PutWord(wordFor_[e.offset] = Place(e, 4), (routines + e.offset) | 1);
                break;
        }
    }
    if (fontTable != 0) {
        // Font 1's bytes after the variables; the other fonts are not there (null).
        const CallTableEntry font = {0x44, "font 1", EntryKind::Data, Routine::FontTable};
        // Placed as an entry of its own, so that Explain can name an address inside the font.
        const std::uint32_t at = Place(font, static_cast<std::uint32_t>(kFirmwareFont1Size));
        std::memcpy(bytes_.data() + (at - kFirmwareDataArea.begin), kFirmwareFont1, kFirmwareFont1Size);
        PutWord(fontTable, at);
    }
}

std::uint32_t FirmwareData::Place(const CallTableEntry& entry, std::uint32_t size) {
    const auto at = static_cast<std::uint32_t>(kFirmwareDataArea.begin + bytes_.size());
    // Rounded up to whole words so that the next variable stays aligned: 5 bytes take 8. The
    // recorded range keeps the true size. Addresses are offsets into the area, so they survive the
    // vector's reallocation.
    bytes_.resize(bytes_.size() + ((size + 3) & ~3u), 0);
    variables_.push_back({{at, at + size}, entry});
    return at;
}

void FirmwareData::PutWord(std::uint32_t address, std::uint32_t word) {
    // The address must come from Place, which has already made the room.
    std::memcpy(bytes_.data() + (address - kFirmwareDataArea.begin), &word, 4);
}

std::uint32_t FirmwareData::TableWord(const CallTableEntry& entry) const {
    const auto it = wordFor_.find(entry.offset);
    return it == wordFor_.end() ? 0 : it->second;
}

std::uint32_t FirmwareData::PinConfigAddress(int pin) const {
    return pinConfigs_ + 4 * static_cast<std::uint32_t>(pin);
}

std::optional<CallTableEntry> FirmwareData::NotEmulatedAt(std::uint64_t address) const {
    if (address < kNotEmulatedArea) return std::nullopt;
    // Any address within a slot leads to its entry: 0x5F001123 gives slot 17, offset 0x44. The
    // search then drops slots that belong to no such entry.
    const std::uint64_t offset = (address - kNotEmulatedArea) / kNotEmulatedSlot * 4;
    for (const CallTableEntry& e : KnownEntries(board_))
        if (e.offset == offset && e.routine == Routine::NotEmulated) return e;
    return std::nullopt;
}

std::string FirmwareData::Explain(std::uint64_t address) const {
    if (const auto e = NotEmulatedAt(address))
        return std::string("that is ") + e->name + " (entry " + HexOffset(e->offset) +
               " of the function table), which tarnwick run does not emulate: " + e->why;
    for (const FirmwareVariable& v : variables_)
        if (v.range.Holds(address, 1))
            return std::string("that is ") + (v.entry.kind == EntryKind::RoutineVariable ? "the variable " : "") +
                   v.entry.name + " of the firmware (entry " + HexOffset(v.entry.offset) +
                   " of the function table), which a CSUB only reads";
    if (address >= kFirmwareDataArea.begin && address < kFirmwareDataArea.end)
        return "that is the firmware's RAM, past its variables";
    return "";
}

}  // namespace tarnwick::emu
