#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "csub/call_format.h"
#include "csub/written_csub.h"

namespace tarnwick {

// What MMBasic cannot load or pass, in a CSUB file that is written all the same: more
// CSUB blocks than one program may hold (JOIN), program lines longer than MMBasic reads,
// more parameters than it passes, and parameters that read the wrong bytes of what it
// passes (float, int and long pointers). One "warning: " line each, saying what to write
// instead. `text` is the file's text, `fileName` its name for the messages.
std::vector<std::string> CheckBasicLimits(const WrittenCsub& written, std::string_view text,
                                          std::string_view fileName, const std::vector<DeclaredFunction>& declared);

}  // namespace tarnwick
