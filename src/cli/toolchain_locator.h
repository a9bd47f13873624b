#pragma once
#include <string>

namespace tarnwick::cli {

// The toolchain folder when none is given: the folder of arm-none-eabi-gcc on PATH
// (with a trailing separator), or "".
std::string DefaultToolchainFolder();

// The folder the linker searches for "arm-gcc-link.ld": the toolchain folder when it
// holds one, otherwise the copy that ships with tarnwick ("" when neither exists).
std::string LinkerScriptFolder(const std::string& toolchainFolder);

}  // namespace tarnwick::cli
