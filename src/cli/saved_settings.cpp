#include "cli/saved_settings.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "common/paths.h"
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
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in.is_open()) return path + " cannot be read: " + std::strerror(errno);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (const auto problem = CheckSettingsBytes(bytes))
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
