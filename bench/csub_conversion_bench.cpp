// Converts a synthetic ELF file with 5,000 functions, whose C source has 50,000 lines,
// in both layouts within this process, and prints how long each conversion took.
//   csub_conversion_bench [FUNCTIONS] [SOURCE_LINES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "csub/conversion.h"
#include "elf_builder.h"
#include "synthetic_project.h"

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

    const bench::SyntheticProject project = bench::MakeSyntheticProject(functions, sourceLines);
    const std::string folder = test::FreshFolder("bench");
    test::WriteTempFile(folder + "big.elf", project.elf);
    test::WriteTempText(folder + "big.c", project.source);

    std::printf("%d functions, %d source lines (%zu bytes)\n", functions, sourceLines, project.source.size());
    for (Layout layout : {Layout::Merge, Layout::Join}) {
        CountingReporter reporter;
        NoClipboard clipboard;
        SystemClock clock;
        const auto start = std::chrono::steady_clock::now();
        const auto result = ConvertElfToCsub({folder + "big.elf", "BIG", folder + "big.c", layout},
                                             {reporter, clipboard, clock, PlatformCodePage()});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s: %.3f s, %llu bytes written, %d errors, %zu warnings\n",
                    layout == Layout::Merge ? "MERGE" : "JOIN ", seconds,
                    static_cast<unsigned long long>(result.fileSize), reporter.count, result.warnings.size());
    }
    return 0;
}
