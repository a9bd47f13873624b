#pragma once
// A large project for the conversion benchmarks: a linked ELF file with many functions
// of random code, listed in the linker's hash order, and a C source with one declaration
// per function (comments in it) among ordinary code lines.
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick::bench {

struct SyntheticProject {
    std::vector<std::uint8_t> elf;
    std::string source;
};

// One function of the middle is main, so that both layouts have something to write.
SyntheticProject MakeSyntheticProject(int functions, int sourceLines);
// The ELF file of `functions` functions alone (the same functions as above, so that a
// smaller one can be converted with the larger one's source).
std::vector<std::uint8_t> MakeSyntheticElf(int functions);

}  // namespace tarnwick::bench
