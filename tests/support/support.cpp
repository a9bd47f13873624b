/*
 * Gives tests throwaway folders, whole-file reads and writes, and a way to run programs under a
 * time limit. RunningProgram starts a child with its standard streams tied to files in a private
 * TempFolder, so output can be looked at while the child runs. Wait collects the exit code and
 * both outputs, and falls back on Kill when time runs out; the destructor kills a child that was
 * not waited for. A pid_ of -1 marks that there is no child left to signal or reap.
 */
#include "support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tarnwick::test {

// mkdtemp replaces the XXXXXX in place, so after the call the pattern holds the real, unique path.
TempFolder::TempFolder(std::string_view tag) {
    std::string pattern = (fs::temp_directory_path() / ("tarnwick-" + std::string(tag) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder from " + pattern);
    path_ = pattern;
}

// Setting TARNWICK_KEEP_TEMP to any value, even an empty one, keeps the folder for a look
// afterwards. The error_code forms keep a failed cleanup from throwing out of a destructor.
TempFolder::~TempFolder() {
    if (std::getenv("TARNWICK_KEEP_TEMP")) return;
    std::error_code ec;
    // A test may have taken the write right away to provoke an error.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string TempFolder::Folder() const { return path_.string() + static_cast<char>(fs::path::preferred_separator); }
std::string TempFolder::File(std::string_view name) const { return Folder() + std::string(name); }

// A file that cannot be opened reads as empty text, so callers cannot tell it from an empty file.
// Binary mode leaves line ends as they are.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the check has to follow it to notice a write that fails only
    // then.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::map<std::string, std::string> SnapshotFiles(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = ReadFile(entry.path());
    return files;
}

std::string TarnwickBinary() { return std::string(TARNWICK_BINARY_DIR) + "/bin/tarnwick"; }

namespace {

// The child's environment: ours, with the options' entries added or replacing ours.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        // The "=" is part of the comparison, so an extra PATH_INFO=x does not displace our PATH.
        for (const std::string& x : extra) replaced = replaced || x.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The pointers lead into the strings' own buffers: texts must outlive them and stay unchanged
// until the spawn is done.
std::vector<char*> NullEnded(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& t : texts) pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

RunningProgram::RunningProgram(const fs::path& folder, const std::vector<std::string>& argv, const CliOptions& options)
    : io_(std::make_unique<TempFolder>("run-io")), deadline_(std::chrono::steady_clock::now() + options.timeLimit) {
    if (argv.empty()) throw std::invalid_argument("RunningProgram: no program given");
    WriteFile(io_->Path() / "in", options.input);
    // The stream files live apart from the program's working folder, so they never appear among
    // the files it leaves there.
    const std::string in = io_->File("in"), out = io_->File("out"), err = io_->File("err");
    std::vector<std::string> argvText = argv, envText = ChildEnvironment(options.environment);
    std::vector<char*> args = NullEnded(argvText), envp = NullEnded(envText);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Actions run in the order added: the streams are opened before the folder changes, so their
    // paths are resolved from our own folder.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // As started from a shell: the signals a user sends act as they do by default, none is
    // blocked; and a process group of its own, so that the time limit ends its children too.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGPIPE}) sigaddset(&defaults, s);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    // Each attribute takes effect only if its flag is set here. Group 0 means a new group numbered
    // like the child's process id, which Kill relies on.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    // The error comes back as the return value, not in errno.
    const int failed = posix_spawnp(&pid_, args[0], &actions, &attributes, args.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + argv[0] + " in " + folder.string() + ": " + std::strerror(failed));
    }
}

RunningProgram::RunningProgram(RunningProgram&& other) noexcept
    : pid_(other.pid_), io_(std::move(other.io_)), deadline_(other.deadline_) {
    // Without this, destroying the moved-from object would kill the program that now belongs to
    // the new one.
    other.pid_ = -1;
}

RunningProgram::~RunningProgram() { Kill(); }

void RunningProgram::Kill() {
    // With a pid_ of -1, the second kill below would signal every process this user may signal.
    if (pid_ <= 0) return;
    // The negative number addresses the whole group, children included; the next call reaches the
    // program even if it has changed groups.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

std::string RunningProgram::OutSoFar() const { return ReadFile(io_->Path() / "out"); }
std::string RunningProgram::ErrSoFar() const { return ReadFile(io_->Path() / "err"); }

CliRun RunningProgram::Wait() {
    if (pid_ <= 0) throw std::logic_error("RunningProgram::Wait: the program was already waited for");
    int status = 0;
    pid_t waited = 0;
    // A result of 0 means still running. Polling comes before the deadline check, so a program
    // that has already ended keeps its exit code even when looked at late.
    while ((waited = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() <= deadline_)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    CliRun run;
    if (waited == pid_) {
        pid_ = -1;
        // Death by a signal also gives -1, the same as running out of time.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
        Kill();  // over its time (or lost to another wait): exitCode stays -1
    }
    run.out = OutSoFar();
    run.err = ErrSoFar();
    return run;
}

CliRun RunProgram(const fs::path& folder, const std::vector<std::string>& argv, const CliOptions& options) {
    return RunningProgram(folder, argv, options).Wait();
}

// The script runs with the parsed JSON in d and must start at the left margin. Invalid JSON ends
// Python with a nonzero exit code and a traceback in err.
CliRun ParsedJson(const fs::path& folder, const std::string& json, const std::string& script) {
    CliOptions input;
    input.input = json;
    return RunProgram(folder, {"python3", "-c", "import json, os, sys\nd = json.load(sys.stdin)\n" + script}, input);
}

RunningProgram StartTarnwick(const fs::path& folder, const std::vector<std::string>& args, const CliOptions& options) {
    std::vector<std::string> argv = {TarnwickBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunningProgram(folder, argv, options);
}

CliRun RunTarnwick(const fs::path& folder, const std::vector<std::string>& args, const CliOptions& options) {
    return StartTarnwick(folder, args, options).Wait();
}

}  // namespace tarnwick::test
