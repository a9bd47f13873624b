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
// Whether what the program prints is read as UTF-8: a locale (LC_ALL, LC_CTYPE, LANG) of
// UTF-8 on POSIX, the UTF-8 code page on a Windows console (and any file or pipe).
bool OutputTakesUtf8();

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

// Builds of one source, one at a time, for as long as the object lives: two at the same
// moment (two editors' save hooks, a watch and a build by hand) would remove and write
// each other's object and ELF files. The lock is a file of this user's in the temporary
// folder, named after the source's full path: nothing is written beside the source.
class SourceLock {
public:
    virtual ~SourceLock() = default;
};
// Takes the lock of `sourcePathUtf8`, waiting while another build holds it (`waiting` is
// called once, before the wait). nullptr when no lock can be made: the build goes on
// without one, as it always did.
std::unique_ptr<SourceLock> LockSource(const std::string& sourcePathUtf8, const std::function<void()>& waiting);
// The lock file's name for a source: the same full path, the same name.
std::string SourceLockName(const std::string& sourcePathUtf8);

}  // namespace tarnwick::platform
