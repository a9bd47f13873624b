#pragma once
// What many tests need and each would otherwise write again: a temporary folder, whole
// files read and written, and the built tarnwick program (or another program) run as a
// user runs it. The fakes of the core's interfaces are headers of their own beside this
// one (fixed_clock.h, recording_reporter.h, fake_ui.h, ...).
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it
// (kept when TARNWICK_KEEP_TEMP is set in the environment, for a look after a failure).
class TempFolder {
public:
    // `tag` goes into the folder's name, so that a folder left by a crash says whose it was.
    explicit TempFolder(std::string_view tag = "test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& Path() const { return path_; }
    // The folder as text ending in the path separator, the form the core's folder fields take.
    std::string Folder() const;
    // A name inside the folder, as text.
    std::string File(std::string_view name) const;

private:
    fs::path path_;
};

// The whole file as bytes; "" when it cannot be read.
std::string ReadFile(const fs::path& path);
// Creates or replaces the file with exactly these bytes; throws when it cannot.
void WriteFile(const fs::path& path, std::string_view bytes);
void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes);
// Every regular file below `folder` (relative name -> bytes): a before-and-after picture.
std::map<std::string, std::string> SnapshotFiles(const fs::path& folder);

// The built tarnwick program.
std::string TarnwickBinary();

struct CliRun {
    int exitCode = -1;  // -1 when it did not end by itself (killed after the time limit, or by a signal)
    std::string out;
    std::string err;
};

struct CliOptions {
    std::string input;                     // standard input ("" = empty, not a terminal)
    std::vector<std::string> environment;  // "NAME=value" added to (or replacing) ours
    std::chrono::seconds timeLimit{120};   // then the program is killed
};

// Runs tarnwick with these arguments (no shell in between: each argument arrives as it
// stands) in `folder`, with standard output and error captured outside that folder.
CliRun RunTarnwick(const fs::path& folder, const std::vector<std::string>& args, const CliOptions& options = {});

// Runs any program the same way: argv[0] is a path or a name looked up on our PATH.
CliRun RunProgram(const fs::path& folder, const std::vector<std::string>& argv, const CliOptions& options = {});

// `json` read by Python's own parser: `script` runs with the document as `d` (json, os and
// sys imported) and prints what the test compares; a document the parser refuses fails.
CliRun ParsedJson(const fs::path& folder, const std::string& json, const std::string& script);

// A program started and not yet waited for, for a test that acts while it runs: waits for
// a line of its output, sends it a signal. It runs in a process group of its own; when the
// object goes, a group still running is killed and the program reaped.
class RunningProgram {
public:
    RunningProgram(const fs::path& folder, const std::vector<std::string>& argv, const CliOptions& options = {});
    ~RunningProgram();
    RunningProgram(RunningProgram&& other) noexcept;
    RunningProgram& operator=(RunningProgram&&) = delete;
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t Pid() const { return pid_; }
    // What it has printed so far.
    std::string OutSoFar() const;
    std::string ErrSoFar() const;
    // Waits for its end, killing it when the options' time limit (counted from the start)
    // runs out, and collects what it printed. Once only.
    CliRun Wait();

private:
    void Kill();

    pid_t pid_ = -1;
    std::unique_ptr<TempFolder> io_;  // stdin, stdout and stderr, outside the program's folder
    std::chrono::steady_clock::time_point deadline_;
};

// tarnwick started in `folder` and left running.
RunningProgram StartTarnwick(const fs::path& folder, const std::vector<std::string>& args,
                             const CliOptions& options = {});

}  // namespace tarnwick::test
