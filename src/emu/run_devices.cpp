/*
 * Turns the device settings of a command into RunOptions ahead of a run, and the RunResult into
 * files and summary lines after it. ApplyDeviceOptions leaves the parsing to the screen, pin and
 * dump parsers and puts the option's name in front of their messages. WriteDeviceOutputs and
 * TimingLine read only the finished result. The same DeviceOptions serve both ends, so a path
 * checked before the run is the one written after it.
 */
#include "emu/run_devices.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <tuple>

#include "common/paths.h"
#include "common/read_file.h"
#include "common/replace_file.h"
#include "emu/png_file.h"
#include "emu/vcd_file.h"

namespace tarnwick::emu {
namespace {

// Hands the problem back as text, empty when the file was replaced, so that each caller can put
// its own option's name in front.
std::string Written(const std::string& path, std::string_view bytes) {
    const ReplaceResult r = ReplaceFileContents(path, bytes);
    if (r.status != ReplaceResult::Status::Replaced) return "cannot write " + path + ": " + r.reason;
    return "";
}

}  // namespace

// The --pin settings go into pinInputs first and the levels of the --pins-in file after them,
// behind whatever the vector already held. A throw part of the way leaves the settings already
// applied in options.
void ApplyDeviceOptions(const DeviceOptions& devices, BoardId board, RunOptions& options) {
    // A folder given for a file to write is seen before anything is built.
    for (const auto& [option, path, example] : {std::tuple{"--screen", devices.screenFile, "shot.png"},
                                                std::tuple{"--pins", devices.pinsFile, "trace.vcd"}}) {
        // With an error_code the check returns false instead of throwing, so a file that does not
        // exist yet passes.
        std::error_code ec;
        if (!path.empty() && std::filesystem::is_directory(PathFromUtf8(path), ec))
            throw std::invalid_argument(std::string(option) + ": " + path + " is a folder: give a file name, such as " +
                                        example);
    }
    if (!devices.screenSize.empty()) {
        try {
            options.screenSize = ParseScreenSize(board, devices.screenSize);
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument(std::string("--screen-size: ") + e.what());
        }
    }
    for (const std::string& setting : devices.pinSettings) {
        try {
            options.pinInputs.push_back(ParsePinSetting(board, setting));
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument(std::string("--pin: ") + e.what());
        }
    }
    if (!devices.pinsInFile.empty()) {
        FileBytes bytes;
        if (ReadWholeFile(devices.pinsInFile, bytes) != ReadStatus::Ok)
            throw std::invalid_argument("--pins-in: cannot open " + devices.pinsInFile + ": " +
                                        WhyCannotRead(devices.pinsInFile));
        try {
            const std::vector<PinInput> levels = ParseVcdInputs(board, std::string(bytes.View()), devices.pinsInFile);
            options.pinInputs.insert(options.pinInputs.end(), levels.begin(), levels.end());
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument(std::string("--pins-in: ") + e.what());
        }
    }
    // Either pin file turns timing on without --timing, since the times in a dump are nanoseconds
    // of the run. This is an assignment: an earlier value of options.timing is lost.
    options.timing = devices.timing || !devices.pinsFile.empty() || !devices.pinsInFile.empty();
}

std::vector<std::string> WriteDeviceOutputs(const DeviceOptions& devices, BoardId board, const RunResult& result) {
    std::vector<std::string> lines;
    // A run that left no screen writes no picture and adds no line, without an error.
    if (!devices.screenFile.empty() && result.screen) {
        const EmulatedScreen& s = *result.screen;
        const std::string problem = Written(devices.screenFile, PngBytes(s.Width(), s.Height(), s.Rgb()));
        if (!problem.empty()) throw std::runtime_error("--screen: " + problem);
        lines.push_back("screen: " + std::to_string(s.Width()) + "x" + std::to_string(s.Height()) +
                        " pixels written to " + devices.screenFile);
    }
    // The dump is written even when no pin changed; the line then says that no pin was used if
    // pinLines is empty too.
    if (!devices.pinsFile.empty()) {
        const std::string text = VcdText(board, result.pinLines, result.pinChanges, result.nanoseconds);
        const std::string problem = Written(devices.pinsFile, text);
        if (!problem.empty()) throw std::runtime_error("--pins: " + problem);
        std::string names;
        for (const int gpio : result.pinLines) names += (names.empty() ? "" : ", ") + LineName(board, gpio);
        lines.push_back("pins: " + std::to_string(result.pinChanges.size()) + " changes" +
                        (names.empty() ? " (no pin was used)" : " of " + names) + " written to " + devices.pinsFile);
    }
    return lines;
}

std::string TimingLine(const Board& board, const RunResult& r) {
    char time[64];
    // Nanoseconds over 1e6 are milliseconds, shown to the microsecond: 10'782'000 gives "10.782
    // ms".
    std::snprintf(time, sizeof time, "%.3f ms", static_cast<double>(r.nanoseconds) / 1e6);
    const std::string model =
        board.core == BoardCore::CortexM0Plus ? "from the core's cycle counts" : "an estimate for this core";
    return "time: " + std::to_string(r.cycles) + " cycles of the " + board.coreName + " at " +
           std::to_string(r.clockHz / 1'000'000) + " MHz (" + model + ") and " + std::to_string(r.microseconds) +
           " us of uSec: " + time + " on the board";
}

}  // namespace tarnwick::emu
