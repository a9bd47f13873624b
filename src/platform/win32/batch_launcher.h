#pragma once
#include <memory>

#include "common/error_reporter.h"
#include "toolchain/batch_process.h"
#include "toolchain/stale_elf_guard.h"

namespace tarnwick::win32 {

// The build script through cmd.exe in a console window of its own.
std::unique_ptr<BatchLauncher> MakeBatchLauncher();
// The stale-ELF guard's eyes: the ELF opened without sharing, the toolchain's
// programs found among the script's descendants.
std::unique_ptr<BuildWatch> MakeBuildWatch();
// The ownerless message box titled "ERROR".
std::unique_ptr<ErrorReporter> MakeErrorBox();

}  // namespace tarnwick::win32
