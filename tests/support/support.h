#pragma once
// What many tests need and each would otherwise write again: a temporary folder, whole
// files read and written, and the built tarnwick program run as a user runs it.
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    // `tag` goes into the folder's name, so that a folder left by a crash says whose it was.
    explicit TempFolder(std::string_view tag = "test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& Path() const { return m_Path; }
    // The folder as text ending in the path separator, the form the core's folder fields take.
    std::string Folder() const;
    // A name inside the folder, as text.
    std::string File(std::string_view name) const;

private:
    fs::path m_Path;
};

// The whole file as bytes; "" when it cannot be read.
std::string ReadFile(const fs::path& path);
// Creates or replaces the file with exactly these bytes; throws when it cannot.
void WriteFile(const fs::path& path, std::string_view bytes);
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
    std::string input;                                 // standard input ("" = empty, not a terminal)
    std::vector<std::string> environment;              // "NAME=value" added to (or replacing) ours
    std::chrono::seconds timeLimit{120};               // then the program is killed
};

// Runs tarnwick with these arguments (no shell in between: each argument arrives as it
// stands) in `folder`, with standard output and error captured outside that folder.
CliRun RunTarnwick(const fs::path& folder, const std::vector<std::string>& args, const CliOptions& options = {});

}  // namespace tarnwick::test
