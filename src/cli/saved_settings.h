#pragma once
#include <string>

#include "settings/settings.h"

namespace tarnwick::cli {

// The choices saved in "KVELLConfig.txt" in the working folder, as merge, join and config
// take them: never from a file that is no settings file.

// True, with one line on stderr that names the file and the line that makes it none and
// says how to start again, when the settings file is there and no settings file.
bool ReportedSavedSettingsProblem();

// Loads the saved choices into `record`, which keeps its built-in defaults when there is
// no file. A file that is no settings file is reported on stderr and false returned:
// nothing may be built or saved from it.
bool LoadSavedSettings(SettingsRecord& record);

}  // namespace tarnwick::cli
