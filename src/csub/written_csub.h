#pragma once
// What a conversion wrote, for the checks that run after it: they read this record and
// the ELF image, never the converter.
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {

// How the functions are laid out in the .bas file.
enum class Layout {
    Merge = 1,  // one CSUB holding every function, entered at main
    Join = 2,   // one CSUB per function, named after it; main is left out
};

struct WrittenFunction {
    std::string name;
    std::uint32_t address = 0;         // st_value without the Thumb bit
    std::uint32_t size = 0;            // st_size
    std::vector<std::uint32_t> words;  // as written: whole words, the last one filled from what follows

    std::uint32_t ByteCount() const { return static_cast<std::uint32_t>(words.size() * 4); }
};

// One CSUB ... END CSUB block: in MERGE the only one, in JOIN one per function.
struct WrittenBlock {
    std::string name;
    std::vector<WrittenFunction> functions;  // in the order their words follow each other
};

struct WrittenCsub {
    Layout layout = Layout::Merge;
    std::vector<WrittenBlock> blocks;

    std::size_t FunctionCount() const {
        std::size_t n = 0;
        for (const WrittenBlock& b : blocks) n += b.functions.size();
        return n;
    }
};

}  // namespace tarnwick
