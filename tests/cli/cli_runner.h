/*
 * Gives command-line tests a way to start the real program through the shell and get its exit
 * status and both output streams back as one value. The streams pass through two files in the
 * folder the program runs in, so they appear among that folder's contents and the next run there
 * overwrites them.
 */
#pragma once
// Runs the built tarnwick command in a folder and collects what it printed.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tarnwick::test {

struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string TarnwickBinary() { return std::string(TARNWICK_BINARY_DIR) + "/bin/tarnwick"; }

// `args` is shell text (the tests quote what needs quoting).
inline CliRun RunTarnwick(const std::filesystem::path& folder, const std::string& args) {
    const std::string command = "cd '" + folder.string() + "' && '" + TarnwickBinary() + "' " + args +
                                " >tarnwick.out 2>tarnwick.err </dev/null";
    const int status = std::system(command.c_str());
    CliRun run;
    // std::system returns a wait status that must be unpacked first; -1 means the shell did not
    // exit normally.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = Slurp(folder / "tarnwick.out");
    run.err = Slurp(folder / "tarnwick.err");
    return run;
}

inline std::filesystem::path FreshTestFolder(const std::string& name) {
    namespace fs = std::filesystem;
    // The process id keeps test programs running at the same time out of each other's folders.
    const fs::path dir = fs::temp_directory_path() / ("tarnwick-cli-" + std::to_string(::getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

}  // namespace tarnwick::test
