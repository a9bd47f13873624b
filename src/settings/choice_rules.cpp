#include "settings/choice_rules.h"

#include <algorithm>
#include <filesystem>

#include "csub/basic_limits.h"

namespace tarnwick {
namespace {

const char* const kToolchainFiles[kToolchainFileCount] = {"arm-none-eabi-gcc", "arm-none-eabi-ld", kLinkerScriptName};

}  // namespace

std::string ToolchainFileName(int index) {
    return index < 2 ? std::string(kToolchainFiles[index]) + kExecutableSuffix : kToolchainFiles[index];
}

std::string ChooseToolchainFolder(SettingsRecord& record, const std::string& folder,
                                  const ToolchainFileCheck& present) {
    for (int i = 0; i < kToolchainFileCount; ++i)
        if (!present(folder, ToolchainFileName(i))) return ToolchainFileName(i) + kNotInFolderSuffix;
    record.compilerFolder = folder;
    return "";
}

std::string ChooseSourceFile(SettingsRecord& record, const std::string& file, char sep) {
    record.sourceFile = file;
    record.sourceName = BaseName(file, sep);
    const auto cut = file.rfind(sep);
    record.sourceFolder = (cut == std::string::npos ? file : file.substr(0, cut)) + sep;
    return EndsWith(FilePart(file, sep), ".c") ? "" : kSourceNotCMessage;
}

std::string ChooseTestFile(SettingsRecord& record, const std::string& file, char sep) {
    record.testFile = file;
    return EndsWith(FilePart(file, sep), ".bas") ? "" : kTestNotBasMessage;
}

std::string ChooseCsubName(SettingsRecord& record, const std::string& name, const AnsiCodePage& codePage) {
    const std::string eightBit = EightBitText(name, codePage);
    std::string problem = BasicNameProblem(eightBit);
    if (problem.empty()) {
        record.csubName = eightBit;
        return problem;
    }
    // The refusal quotes the name as it was typed, not its 8-bit form ("?" for a letter
    // the code page lacks).
    std::string asTyped = BasicNameProblem(name);
    return asTyped.empty() ? problem : asTyped;
}

void ChoosePort(SettingsRecord& record, const std::string& port, const AnsiCodePage& codePage) {
    record.comPort = EightBitText(port, codePage);
}

std::string BaudRateProblem(std::string_view what, std::string_view value) {
    // Appended piece by piece: "literal" + std::string makes GCC 12 warn about a memcpy that
    // cannot happen (-Wrestrict, GCC bug 105651).
    std::string range = std::to_string(kMinBaudRate);
    range += " to ";
    range += std::to_string(kMaxBaudRate);
    std::string problem(what);
    if (!problem.empty()) problem += ' ';
    if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) {
        if (what.empty()) {
            problem += '"';
            problem += value;
            problem += "\" is not a number: a serial port runs at ";
        } else {
            problem += "takes a number, such as 115200 (a serial port runs at ";
        }
        problem += range;
        problem += what.empty() ? " baud" : " baud)";
        return problem;
    }
    const std::string digits(value.substr(std::min(value.find_first_not_of('0'), value.size())));
    if (digits.size() <= 9 && std::stol("0" + digits) >= kMinBaudRate && std::stol("0" + digits) <= kMaxBaudRate)
        return "";
    problem += value;
    problem += " cannot work: a serial port runs at ";
    problem += range;
    problem += " baud";
    return problem;
}

std::string PortLine(const std::string& port, std::int32_t baudRate) {
    // The window's buffer holds 199 characters; a longer line (a hand-edited port name)
    // is shown whole rather than cut.
    return "CURRENT: " + port + ", " + std::to_string(baudRate) + ",8,N,1";
}

std::string SaveChoices(const std::string& path, const SettingsRecord& record, const AnsiCodePage& codePage) {
    const Status saved = SaveSettingsFile(path, record, codePage);
    if (saved) return "";
    // The fixed line names neither the file nor a reason: both follow on the next line.
    return std::string(kSaveFailedMessage) + "\n" + Utf8FromPath(std::filesystem::absolute(PathFromUtf8(path))) + ": " +
           saved.Error().message;
}

}  // namespace tarnwick
