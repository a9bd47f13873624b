/*
 * Generates the ELF file and the matching C source for the benchmarks. Both take their function
 * names from NameOf, which ties each declaration to its symbol. The fixed seed makes runs
 * repeatable.
 */
#include "synthetic_project.h"

#include <algorithm>
#include <random>

#include "elf_builder.h"

namespace tarnwick::bench {

namespace {

std::string NameOf(int i, int functions) {
    return i == functions / 2 ? std::string("main") : "function_" + std::to_string(i);
}

}  // namespace

std::vector<std::uint8_t> MakeSyntheticElf(int functions) {
    std::mt19937 random(2026);
    test::ElfBuilder elf;
    for (int i = 0; i < functions; ++i) {
        // 4 to 27 words, so 16 to 108 bytes of code.
        std::vector<std::uint32_t> words(4 + random() % 24);
        for (auto& w : words) w = random();
        // The added 1 sets the Thumb bit of the symbol's address.
        elf.symbols.push_back(
            {NameOf(i, functions), elf.AddWords(words) + 1, static_cast<std::uint32_t>(words.size() * 4 - 2)});
    }
    std::shuffle(elf.symbols.begin(), elf.symbols.end(), random);  // the linker's hash order
    return elf.Build();
}

SyntheticProject MakeSyntheticProject(int functions, int sourceLines) {
    auto nameOf = [&](int i) { return NameOf(i, functions); };
    SyntheticProject project;
    project.elf = MakeSyntheticElf(functions);
    int line = 0;
    for (int i = 0; i < functions && line < sourceLines; ++i, ++line)
        project.source += "void " + nameOf(i) + "(long long *a /* count */, MMFLOAT *b, unsigned char *s) // entry\n";
    for (; line < sourceLines; ++line)
        project.source += line % 7 == 0
                              ? "    /* a comment about void pointers */ x = y + " + std::to_string(line) + ";\n"
                              : "    total += values[" + std::to_string(line) + "] * scale;\n";
    return project;
}

}  // namespace tarnwick::bench
