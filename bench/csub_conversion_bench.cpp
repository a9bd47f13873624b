// Converts a synthetic ELF file with 5,000 functions, whose C source has 50,000 lines,
// in both layouts within this process, and prints how long each conversion took.
//   csub_conversion_bench [FUNCTIONS] [SOURCE_LINES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "csub/conversion.h"
#include "recording_reporter.h"
#include "support.h"
#include "synthetic_project.h"

// Builds one project in memory, writes it to a temporary folder, then times one conversion per
// layout on the same two files.
int main(int argc, char** argv) {
    using namespace tarnwick;
    // atoi gives 0 for text that is not a number, so a mistyped count yields an empty project, not
    // the default.
    const int functions = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int sourceLines = argc > 2 ? std::atoi(argv[2]) : 50000;

    const bench::SyntheticProject project = bench::MakeSyntheticProject(functions, sourceLines);
    const test::TempFolder tmp("bench");
    // File names are appended directly, so this string has to end with a separator.
    const std::string folder = tmp.Folder();
    test::WriteFile(folder + "big.elf", project.elf);
    test::WriteFile(folder + "big.c", project.source);

    std::printf("%d functions, %d source lines (%zu bytes)\n", functions, sourceLines, project.source.size());
    for (Layout layout : {Layout::Merge, Layout::Join}) {
        // A fresh reporter per layout keeps MERGE's messages out of JOIN's error count.
        test::RecordingReporter reporter;
        NoClipboard clipboard;
        SystemClock clock;
        // Generating and writing the inputs stays outside the timed span.
        const auto start = std::chrono::steady_clock::now();
        const auto result = ConvertElfToCsub({folder + "big.elf", "BIG", folder + "big.c", layout},
                                             {reporter, clipboard, clock, PlatformCodePage()});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Errors are only counted here and the exit code stays 0, so check the counts before
        // comparing times.
        std::printf("%s: %.3f s, %llu bytes written, %zu errors, %zu warnings\n",
                    layout == Layout::Merge ? "MERGE" : "JOIN ", seconds,
                    static_cast<unsigned long long>(result.fileSize), reporter.messages.size(), result.warnings.size());
    }
    return 0;
}
