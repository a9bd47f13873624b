#pragma once
// The last look at a CSUB before its text is written, independent of how its contents
// were chosen: the board runs it from an address nobody knows, so it works only if it is
// the linked bytes at their linked distances from each other, and everything its code
// refers to came along.
//  - every word written is the linked file's word at that address;
//  - the words of a block follow each other as linked: no address missing or written
//    twice, and the read-only data right after the code;
//  - in MERGE, main's entry lies a whole number of words from the block's start (MMBasic
//    enters a CSUB at a word);
//  - every reference of the written code and data that the linker resolved (its kept
//    relocations) into code or carried read-only data lands inside the block.
// A fault in code the block's entry reaches is an error naming the function, the target
// and the reason; in code it cannot reach (WrittenBlock::runs), a warning.
#include <string>
#include <vector>

#include "csub/elf_image.h"
#include "csub/written_csub.h"

namespace tarnwick {

struct LinkedCheckFindings {
    std::vector<std::string> errors;
    std::vector<std::string> warnings;  // each starting "warning: "
};

LinkedCheckFindings CheckAgainstLink(const ElfImage& image, const WrittenCsub& written);

}  // namespace tarnwick
