#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/clipboard.h"
#include "common/program_runner.h"
#include "common/read_file.h"

// The services each platform supplies to the portable core (posix/ and win32/).
namespace tarnwick::platform {

// Receives a "warning: ..." line when a copy may not have reached the clipboard.
using ClipboardWarning = std::function<void(const std::string&)>;
// The desktop clipboard; copies are skipped silently where there is none. A helper
// program that does not finish in time is left behind with a warning to `warn`.
std::unique_ptr<Clipboard> MakeClipboard(ClipboardWarning warn = {});
// Starts programs directly, without a shell.
std::unique_ptr<ProgramRunner> MakeProgramRunner();
// Full path of an executable found on PATH, or "" (".exe" is added on Windows).
std::string FindOnPath(const std::string& program);
// The folder that holds the running program, with a trailing separator.
std::string ExecutableFolder();
// The current working folder, with a trailing separator.
std::string CurrentFolder();

// Files of at least this many bytes are mapped; smaller ones are read, which costs less
// than setting up and tearing down a mapping (LLVM's MemoryBuffer draws the line at four
// pages as well).
constexpr std::uint64_t kSmallestMappedFile = 16 * 1024;
// Brings whole files into memory as a read-only mapping where that is worth it: a file
// of kSmallestMappedFile bytes or more, mapped and unmapped when the last owner of its
// FileBytes goes; smaller files, and any that cannot be mapped, are read (ReadWholeFile).
// Mapped bytes change when another program changes the file: use it for a file that is
// finished, for a short while.
const FileLoader& MappingFileLoader();

}  // namespace tarnwick::platform
