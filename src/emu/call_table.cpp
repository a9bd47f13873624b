/*
 * Chooses the function table by board and finds a byte offset in it with a linear scan.
 */
#include "emu/call_table.h"

namespace tarnwick::emu {

std::span<const CallTableEntry> KnownEntries(BoardId board) {
    if (board == BoardId::Cmm2) return Cmm2Entries();
    // Boards other than Cmm2 share this table.
    return PicoMiteEntries();
}

std::optional<CallTableEntry> EntryAt(BoardId board, std::uint32_t offset) {
    for (const CallTableEntry& e : KnownEntries(board))
        if (e.offset == offset) return e;
    return std::nullopt;
}

}  // namespace tarnwick::emu
