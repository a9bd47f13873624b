#pragma once
#include <string>

#include "toolchain/build_script.h"

namespace tarnwick::win32 {

// The build's batch file as cmd.exe reads it: in the console's code page (the OEM code
// page, not the ANSI one the window uses), with a folder's short (8.3) name where its
// long one holds a character that code page lacks.
const BatchTextCoding& ConsoleBatchCoding();

// The user's temporary folder, with its trailing separator ("" when there is none).
std::string TemporaryFolder();

}  // namespace tarnwick::win32
