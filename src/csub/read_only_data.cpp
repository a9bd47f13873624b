#include "csub/read_only_data.h"

#include <algorithm>

namespace tarnwick {

ReadOnlyData::ReadOnlyData(const ElfImage& image) : image_(image), code_(image.CodeSectionIndex()) {
    if (code_ <= 0) return;
    const Elf32_Shdr& code = image.Section(static_cast<std::size_t>(code_));
    const std::uint64_t codeEnd = std::uint64_t{code.sh_addr} + code.sh_size;
    for (std::size_t i = 1; i < image.SectionCount(); ++i) {
        const Elf32_Shdr& s = image.Section(i);
        const bool readOnly = (s.sh_flags & (SHF_ALLOC | SHF_WRITE | SHF_EXECINSTR)) == SHF_ALLOC;
        if (s.sh_type != SHT_PROGBITS || !readOnly || s.sh_size == 0 || s.sh_addr < codeEnd) continue;
        sections_.push_back(i);
    }
    std::sort(sections_.begin(), sections_.end(),
              [&](std::size_t a, std::size_t b) { return image.Section(a).sh_addr < image.Section(b).sh_addr; });
    for (std::size_t i : sections_) {
        const Elf32_Shdr& s = image.Section(i);
        end_ = std::max(end_, static_cast<std::uint32_t>(
                                  std::min<std::uint64_t>(std::uint64_t{s.sh_addr} + s.sh_size, 0xFFFFFFFCu)));
    }
}

bool ReadOnlyData::Carries(std::size_t section) const {
    return std::find(sections_.begin(), sections_.end(), section) != sections_.end();
}

std::vector<std::uint8_t> ReadOnlyData::BytesFrom(std::uint32_t from) const {
    if (Empty() || from >= end_) return {};
    std::vector<std::uint8_t> bytes((std::uint64_t{end_} - from + 3) & ~std::uint64_t{3}, 0);
    auto copy = [&](std::size_t index) {
        const Elf32_Shdr& s = image_.Section(index);
        const std::span<const std::uint8_t> contents = image_.SectionBytes(index);
        const std::uint64_t begin = std::max<std::uint64_t>(s.sh_addr, from);
        const std::uint64_t end =
            std::min<std::uint64_t>(std::uint64_t{s.sh_addr} + contents.size(), std::uint64_t{from} + bytes.size());
        for (std::uint64_t a = begin; a < end; ++a) bytes[a - from] = contents[a - s.sh_addr];
    };
    copy(static_cast<std::size_t>(code_));
    for (std::size_t i : sections_) copy(i);
    return bytes;
}

std::optional<std::size_t> ReadOnlyData::SectionBefore(std::uint32_t from) const {
    for (std::size_t i : sections_)
        if (image_.Section(i).sh_addr < from) return i;
    return std::nullopt;
}

std::optional<std::size_t> ReadOnlyData::SectionFarFrom(std::uint32_t from) const {
    // Each section may start after the one before it by its own alignment, and some room
    // more for a linker script's own padding; never by megabytes. An alignment is taken
    // at most at a page's: a file can claim any, and a section aligned to a gigabyte
    // would have the CSUB carry a gigabyte of nothing.
    constexpr std::uint64_t kSlack = 4096;
    std::uint64_t reach = from;
    for (std::size_t i : sections_) {
        const Elf32_Shdr& s = image_.Section(i);
        const std::uint64_t alignment = std::clamp<std::uint64_t>(s.sh_addralign, 4, kSlack);
        if (s.sh_addr > reach + alignment + kSlack) return i;
        reach = std::max<std::uint64_t>(reach, std::uint64_t{s.sh_addr} + s.sh_size);
    }
    return std::nullopt;
}

}  // namespace tarnwick
