#pragma once
// What in a written CSUB cannot work wherever the board puts it, read from the
// relocations the linker kept (--emit-relocs). The board runs a CSUB where the program is
// stored, at an address nobody knows at link time, and copies nothing else with it:
//  - an absolute address in the code or in the carried read-only data (R_ARM_ABS32 and
//    the like: a table of pointers, a table of functions, code built without -fPIC);
//  - the global offset table, which holds absolute addresses (R_ARM_GOT32 and the like:
//    a non-static variable under -fPIC);
//  - writable data (.data, .bss) that the written code reads or writes;
//  - read-only data the linker placed where it cannot travel with the code.
// Each is one message naming the function and the variable or table, and the way out.
// Without kept relocations nothing is found: the data-section warnings then speak.
#include <string>
#include <vector>

#include "csub/elf_image.h"
#include "csub/source_symbols.h"
#include "csub/written_csub.h"

namespace tarnwick {

// `source`, when known, holds what the user's source defines: whatever else a message
// names came from a library, and the way out is then not to use it.
// In code that can never run (outside WrittenBlock::runs) each finding goes to
// `warnings` instead, as "warning: " and the message, saying so (nowhere when nullptr).
std::vector<std::string> FindPositionErrors(const ElfImage& image, const WrittenCsub& written,
                                            const SymbolNames* source = nullptr,
                                            std::vector<std::string>* warnings = nullptr);

}  // namespace tarnwick
