#include "cli/conversion_output.h"

#include <iostream>
#include <stdexcept>

#include "common/read_file.h"
#include "common/replace_file.h"
#include "csub/board_record.h"
#include "platform/platform.h"

namespace tarnwick::cli {

namespace {

// The board line put into the file just written; "" once done, else why not (the file
// then stays as the conversion wrote it).
std::string RecordBoard(ConversionResult& result, const Board& board) {
    FileBytes bytes;
    if (ReadWholeFile(result.outputPath, bytes) != ReadStatus::Ok)
        return "the board was not recorded in " + result.outputPath + ": " + WhyCannotRead(result.outputPath);
    const std::string text = WithBoardRecord(bytes.View(), board);
    const ReplaceResult replaced = ReplaceFileContents(result.outputPath, text);
    if (replaced.status != ReplaceResult::Status::Replaced)
        return "the board was not recorded in " + result.outputPath + ": " + replaced.reason;
    result.fileSize = text.size();
    return "";
}

}  // namespace

int ConvertAndReport(const ConversionRequest& request, ConversionResult* resultOut, const Board* board) {
    StderrReporter reporter;
    auto clipboard = platform::MakeClipboard([](const std::string& warning) { std::cerr << warning << "\n"; });
    SystemClock clock;
    try {
        // The ELF file is mapped, not read: the build has finished writing it.
        ConversionResult result = ConvertElfToCsub(
            request, {reporter, *clipboard, clock, PlatformCodePage(), platform::MappingFileLoader(), true});
        for (const std::string& warning : result.warnings) std::cerr << warning << "\n";
        if (board && !result.outputPath.empty()) {
            if (const std::string problem = RecordBoard(result, *board); !problem.empty())
                std::cerr << "warning: " << problem << "\n";
        }
        if (!result.outputPath.empty())
            std::cout << "Wrote " << result.outputPath << " (" << result.fileSize << " bytes)\n";
        if (resultOut) *resultOut = result;
    } catch (const std::exception& e) {
        reporter.ShowError(e.what());
    }
    return reporter.Count() == 0 ? kExitOk : kExitError;
}

}  // namespace tarnwick::cli
