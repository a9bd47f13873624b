#pragma once
#include <optional>
#include <string>

#include "csub/elf_image.h"

namespace tarnwick {

// A JOIN block that holds what its function calls: the function linked on its own with
// everything it reaches, the function first. Whoever builds the source can do that (the
// command line's build links each such function once more); the Windows tool's batch
// file links once, so its conversion has no BlockLinker and such a call is a warning.
struct LinkedBlock {
    std::optional<ElfImage> image;  // the function at the start of its code section
    std::string problem;            // why there is none, for a warning
};

class BlockLinker {
public:
    virtual ~BlockLinker() = default;
    // Links `function` on its own. May throw to end the whole conversion (the user
    // interrupted it): nothing is written then.
    virtual LinkedBlock LinkAlone(const std::string& function) = 0;
};

}  // namespace tarnwick
