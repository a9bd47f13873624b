#pragma once
// What the code of a linked file reaches: the functions a CSUB's entry can get to, and
// whether the read-only data must travel with it. The linker knows every reference it
// resolved between sections and kept it (--emit-relocs): calls and jumps of every width,
// addresses of functions taken for a pointer, PC-relative data, tables in read-only data
// that point at code. Only what the assembler resolved inside one section has no
// relocation; there the branch instructions themselves are read, data ($d) skipped.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "csub/code_layout.h"
#include "csub/elf_image.h"
#include "csub/read_only_data.h"

namespace tarnwick {

// Where a relocation lands, without the Thumb bit: the symbol's address, or for a branch
// against a section symbol the target of the instruction the linker wrote. nullopt for a
// symbol in no section of the file (undefined, absolute) and for a reference into code
// through a section symbol that is no branch (its offset was lost with the addend).
std::optional<std::uint32_t> RelocationTarget(const ElfImage& image, const CodeLayout& code, const Elf32_Rel& r);

class CodeReach {
public:
    CodeReach(const ElfImage& image, const CodeLayout& code, const ReadOnlyData& data);

    // What `roots` reach, directly or through what they reach in turn.
    struct Reached {
        std::vector<CodeFunction> functions;  // in address order, the roots among them
        bool data = false;                    // the carried read-only data is reached
    };
    Reached From(std::span<const CodeFunction> roots) const;

    // Whether the code at [begin, end) refers to the carried read-only data.
    bool ReachesData(std::uint32_t begin, std::uint32_t end) const;

private:
    const ElfImage& image_;
    const CodeLayout& code_;
    const ReadOnlyData& data_;
    bool relocations_ = false;
    std::vector<Elf32_Rel> codeRelocations_;  // of the code section, by place
    std::vector<Elf32_Rel> dataRelocations_;  // of the carried read-only sections
    int text_ = 0;
};

}  // namespace tarnwick
