#pragma once
#include <optional>
#include <string>
#include <vector>

#include "csub/elf_image.h"

namespace tarnwick {

// A JOIN block that holds what its function calls: the function linked on its own with
// everything it reaches, the function first. Whoever builds the source can do that (the
// command line's build links each such function once more); the Windows tool's batch
// file links once, so its conversion has no BlockLinker and such a call is refused.
struct LinkedBlock {
    std::optional<ElfImage> image;  // the function at the start of its code section
    std::string problem;            // why there is none, for a warning
};

class BlockLinker {
public:
    virtual ~BlockLinker() = default;
    // Says which functions LinkAlone will be asked for, before it is: a linker may link
    // them all at once (one link per core), each LinkAlone then taking its result. Doing
    // nothing is right too.
    virtual void Prepare(const std::vector<std::string>& functions) { (void)functions; }
    // Links `function` on its own. May throw to end the whole conversion (the user
    // interrupted it): nothing is written then.
    virtual LinkedBlock LinkAlone(const std::string& function) = 0;
};

}  // namespace tarnwick
