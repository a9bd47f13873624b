#pragma once
#include <string>

#include "app/settings.h"

namespace tarnwick::cli {

// The choices saved in "KVELLConfig.txt" in the working folder, as merge, join and config
// take them: never from a file that is no settings file.

// "" when there is no such file or it is a settings file; otherwise one line that names
// the file and the line that makes it none, and says how to start again.
std::string SavedSettingsProblem();

// Loads the saved choices into `record`, which keeps its built-in defaults when there is
// no file. A file that is no settings file is reported on stderr and false returned:
// nothing may be built or saved from it.
bool LoadSavedSettings(SettingsRecord& record);

}  // namespace tarnwick::cli
