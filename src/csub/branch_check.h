#pragma once
#include <string>
#include <vector>

#include "csub/elf_image.h"
#include "csub/written_csub.h"

namespace tarnwick {

// Calls that cannot work once the code is a CSUB, found without running it: a BL or BLX
// in a written function whose target lies outside the function's own block (JOIN: each
// function is a CSUB of its own) or outside the CSUB (MERGE: a helper that was not
// written, such as a libgcc routine). The mapping symbols $t and $d of the code section
// tell instructions from literal data, so data is never decoded; without them nothing is
// checked. One "warning: " line per calling function and target.
void CheckBranches(const ElfImage& image, const WrittenCsub& written, std::vector<std::string>& warnings);

}  // namespace tarnwick
