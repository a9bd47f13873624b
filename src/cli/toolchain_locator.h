#pragma once
#include <string>

namespace tarnwick::cli {

// The toolchain folder when none is given: the folder of arm-none-eabi-gcc on PATH
// (with a trailing separator), or "".
std::string DefaultToolchainFolder();

// The folder the linker searches for "arm-gcc-link.ld": the toolchain folder when it
// holds one, otherwise the copy that ships with tarnwick ("" when neither exists).
std::string LinkerScriptFolder(const std::string& toolchainFolder);

// The folder of a file that ships with tarnwick (the linker script, the archive of its own
// library routines), with a trailing separator; "" when it is not there.
std::string ShippedFolderOf(const std::string& file);

// The examples installed with tarnwick (<prefix>/share/doc/tarnwick/examples, or beside
// the program in a Windows package), with a trailing separator; "" when they are not there.
std::string InstalledExamplesFolder();

}  // namespace tarnwick::cli
