// Converts a synthetic ELF file with 5,000 functions, whose C source has 50,000 lines,
// in both layouts, and prints how long each conversion took.
//   csub_conversion_bench [FUNCTIONS] [SOURCE_LINES]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "elf_builder.h"
#include "csub/conversion.h"

namespace {

class CountingReporter final : public tarnwick::ErrorReporter {
public:
    void ShowError(const std::string&) override { ++count; }
    int count = 0;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace tarnwick;
    const int functions = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int sourceLines = argc > 2 ? std::atoi(argv[2]) : 50000;

    std::mt19937 random(2026);
    test::ElfBuilder elf;
    for (int i = 0; i < functions; ++i) {
        std::vector<std::uint32_t> words(4 + random() % 24);
        for (auto& w : words) w = random();
        const std::string name = i == functions / 2 ? "main" : "function_" + std::to_string(i);
        elf.symbols.push_back({name, elf.AddWords(words) + 1, static_cast<std::uint32_t>(words.size() * 4 - 2)});
    }
    std::shuffle(elf.symbols.begin(), elf.symbols.end(), random);  // the linker's hash order

    // One declaration per function with comments in it, the rest ordinary code lines.
    std::string source;
    int line = 0;
    for (int i = 0; i < functions && line < sourceLines; ++i, ++line) {
        const std::string name = i == functions / 2 ? "main" : "function_" + std::to_string(i);
        source += "void " + name + "(long long *a /* count */, MMFLOAT *b, unsigned char *s) // entry\n";
    }
    for (; line < sourceLines; ++line)
        source += line % 7 == 0 ? "    /* a comment about void pointers */ x = y + " + std::to_string(line) + ";\n"
                                : "    total += values[" + std::to_string(line) + "] * scale;\n";

    const std::string folder = test::FreshFolder("bench");
    test::WriteTempFile(folder + "big.elf", elf.Build());
    test::WriteTempText(folder + "big.c", source);

    std::printf("%d functions, %d source lines (%zu bytes)\n", functions, sourceLines, source.size());
    for (Layout mode : {Layout::Merge, Layout::Join}) {
        CountingReporter reporter;
        NoClipboard clipboard;
        SystemClock clock;
        const auto start = std::chrono::steady_clock::now();
        const auto result = ConvertElfToCsub({folder + "big.elf", "BIG", folder + "big.c", mode},
                                             {reporter, clipboard, clock, PlatformCodePage()});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s: %.3f s, %llu bytes written, %d errors\n", mode == Layout::Merge ? "MERGE" : "JOIN ", seconds,
                    static_cast<unsigned long long>(result.fileSize), reporter.count);
    }
    return 0;
}
