#pragma once
#include <string>
#include <vector>

#include "csub/elf_image.h"
#include "csub/written_csub.h"

namespace tarnwick {

// Faults that make a CSUB fail on the board although it converts cleanly, found from
// the ELF file and what the conversion wrote. Each is one line of text starting "warning: ".
//  - data sections with content that the CSUB does not carry (.data, .bss, .got, and
//    .rodata where it does not go with the code): globals, statics and string literals
//    live outside the CSUB, which the CMM2 copies to an unknown address;
//  - read-only data carried without kept relocations, which would show what reaches it;
//  - in MERGE, code-section bytes between two written functions that no written
//    function covers (code the CSUB calls into but does not hold);
//  - without kept relocations, BL/BLX calls whose target lies outside the caller's own
//    block (JOIN) or outside the CSUB (MERGE), read from the instructions.
std::vector<std::string> CheckCsub(const ElfImage& image, const WrittenCsub& written);

}  // namespace tarnwick
