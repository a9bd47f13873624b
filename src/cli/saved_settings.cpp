/*
 * Checks the settings file in the current folder before loading it. A problem is printed to stderr
 * and ends the load.
 */
#include "cli/saved_settings.h"

#include <iostream>

#include "platform/platform.h"

namespace tarnwick::cli {

namespace {

// "" when there is no such file or it is a settings file.
std::string SavedSettingsProblem() {
    const std::string problem = SettingsFileProblemText(platform::CurrentFolder() + kSettingsFileName);
    if (problem.empty()) return "";
    return problem + ": it is not a settings file; mend it, or start again with 'tarnwick config reset'";
}

}  // namespace

bool ReportedSavedSettingsProblem() {
    const std::string problem = SavedSettingsProblem();
    if (!problem.empty()) std::cerr << "tarnwick: " << problem << "\n";
    // True means trouble here, the reverse of LoadSavedSettings.
    return !problem.empty();
}

bool LoadSavedSettings(SettingsRecord& record) {
    // Leaving before the load keeps `record` as the caller passed it.
    if (ReportedSavedSettingsProblem()) return false;
    LoadSettingsFile(kSettingsFileName, record, PlatformCodePage());
    return true;
}

}  // namespace tarnwick::cli
