#include "cli/saved_settings.h"

#include <filesystem>
#include <iostream>

#include "common/paths.h"
#include "common/read_file.h"
#include "platform/platform.h"

namespace tarnwick::cli {

namespace {

// "" when there is no such file or it is a settings file.
std::string SavedSettingsProblem() {
    namespace fs = std::filesystem;
    const std::string path = platform::CurrentFolder() + kSettingsFileName;
    const std::string startAgain = ": it is not a settings file; mend it, or start again with 'tarnwick config reset'";
    std::error_code ec;
    if (!fs::exists(PathFromUtf8(path), ec)) return "";
    if (!fs::is_regular_file(PathFromUtf8(path), ec)) return path + " is no file" + startAgain;
    FileBytes bytes;
    if (ReadWholeFile(path, bytes) != ReadStatus::Ok) return path + " cannot be read: " + WhyCannotRead(path);
    if (const auto problem = CheckSettingsBytes(bytes.View()))
        return path + " line " + std::to_string(problem->line) + " " + problem->what + startAgain;
    return "";
}

}  // namespace

bool ReportedSavedSettingsProblem() {
    const std::string problem = SavedSettingsProblem();
    if (!problem.empty()) std::cerr << "tarnwick: " << problem << "\n";
    return !problem.empty();
}

bool LoadSavedSettings(SettingsRecord& record) {
    if (ReportedSavedSettingsProblem()) return false;
    LoadSettingsFile(kSettingsFileName, record, PlatformCodePage());
    return true;
}

}  // namespace tarnwick::cli
