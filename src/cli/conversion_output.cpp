#include "cli/conversion_output.h"

#include <iostream>
#include <stdexcept>

#include "csub/board_record.h"
#include "platform/platform.h"

namespace tarnwick::cli {

int ConvertAndReport(const ConversionRequest& request, ConversionResult* resultOut, const Board* board) {
    StderrReporter reporter;
    auto clipboard = platform::MakeClipboard([](const std::string& warning) { std::cerr << warning << "\n"; });
    SystemClock clock;
    try {
        // The ELF file is mapped, not read: the build has finished writing it.
        // The board is recorded in the text itself, so that file and clipboard say the same.
        ConversionRequest recorded = request;
        if (board) recorded.recordLine = BoardRecordLine(*board);
        ConversionResult result = ConvertElfToCsub(
            recorded, {reporter, *clipboard, clock, PlatformCodePage(), platform::MappingFileLoader(), true});
        for (const std::string& warning : result.warnings) std::cerr << warning << "\n";
        if (!result.outputPath.empty())
            std::cout << "Wrote " << result.outputPath << " (" << result.fileSize << " bytes)\n";
        if (resultOut) *resultOut = result;
    } catch (const std::exception& e) {
        reporter.ShowError(e.what());
    }
    return reporter.Count() == 0 ? kExitOk : kExitError;
}

}  // namespace tarnwick::cli
