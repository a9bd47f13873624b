#pragma once
#include <string>
#include <vector>

#include "csub/elf_image.h"
#include "csub/written_csub.h"

namespace tarnwick {

// Calls that cannot work once the code is a CSUB, found without running it: a BL, BLX or
// B.W (a tail call) in a written function whose target lies outside the function's own
// block (JOIN: each function is a CSUB of its own, unless it was linked with what it
// calls) or outside the CSUB (MERGE: code that was not written). The mapping symbols $t
// and $d of the code section tell instructions from literal data, so data is never
// decoded; without them nothing is checked. One "warning: " line per calling function
// and target.
//
// Calls through a register (BLX Rm, BX Rm other than a return) are not reported: they
// are how a CSUB calls the firmware's routines through the board's function table, which
// lies outside the CSUB on purpose, and how libgcc's switch helpers return; their target
// is only known at run time. A warning on each would fire on correct code. Where such a
// pointer is wrong (taken from the GOT, which the .got warning reports; or a function
// that is not in the block) the call itself does not show it; tarnwick run stops at any
// jump outside the CSUB.
void CheckBranches(const ElfImage& image, const WrittenCsub& written, std::vector<std::string>& warnings);

// memcpy, memset and their like that call themselves: gcc turns a loop that copies,
// clears or compares memory into a call of that routine, also inside a routine of that
// name in the user's own source, which then calls itself for ever. One error each, with
// the option that stops gcc.
std::vector<std::string> FindSelfCallingMemoryRoutines(const ElfImage& image, const WrittenCsub& written);

}  // namespace tarnwick
