#pragma once
// The read-only data that can travel with the code of a CSUB: the sections the linker
// placed after the code section (string literals, const tables, gcc's switch tables).
// Built with -fPIC or -fPIE, code reaches them relative to its own address, so the
// bytes from the code to the end of the data, copied anywhere together, still work.
// Writable data (.data, .bss, the GOT) never travels: the board runs a CSUB where the
// program is stored, often in flash.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "csub/address_ranges.h"
#include "csub/elf_image.h"

namespace tarnwick {

class ReadOnlyData {
public:
    // The sections with contents, allocated, neither writable nor code, that begin at or
    // after the end of the code section. Empty without a code section.
    explicit ReadOnlyData(const ElfImage& image);

    bool Empty() const { return sections_.empty(); }
    bool Carries(std::size_t section) const;
    // Just past the last byte of the data.
    std::uint32_t End() const { return end_; }

    // The bytes from `from` (where the code words end) to End(), rounded up to whole
    // words, each taken by its address from the section that holds it (the code section
    // included, for code between the written words and the data), zero where none does.
    std::vector<std::uint8_t> BytesFrom(std::uint32_t from) const;
    // The first carried section that begins before `from`, when one does: its bytes would
    // share a word with the code's last one.
    std::optional<std::size_t> SectionBefore(std::uint32_t from) const;
    // The first carried section that lies further from `from` than its alignment and the
    // sections before it explain (a linker script that put it elsewhere): the CSUB would
    // carry everything in between. nullopt when the data follows the code closely.
    std::optional<std::size_t> SectionFarFrom(std::uint32_t from) const;

private:
    const ElfImage& image_;
    std::vector<std::size_t> sections_;  // carried, by address
    int code_ = 0;
    std::uint32_t end_ = 0;
};

}  // namespace tarnwick
