#include "rig.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "support.h"

extern char** environ;

#ifndef TARNWICK_SOURCE_DIR
#error "TARNWICK_SOURCE_DIR names the source tree (the rig's scripts live there)"
#endif

namespace tarnwick::rig {

namespace fs = std::filesystem;
using test::ReadFile;

namespace {
std::string Script(const std::string& name) { return std::string(TARNWICK_SOURCE_DIR) + "/tests/rig/" + name; }
}  // namespace

// Standard input is /dev/null, so a child can't take the terminal's input. The output files are
// opened for appending, so a second child given the same file adds to it; an empty name discards
// the output.
Child::Child(const std::vector<std::string>& argv, const std::string& stdoutFile, const std::string& stderrFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutFile.empty() ? "/dev/null" : stdoutFile.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, stderrFile.empty() ? "/dev/null" : stderrFile.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    // These pointers refer to the strings inside argv, which must stay alive until the spawn
    // returns. The closing null marks the end of the list.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
}

// The source gives up its pid; otherwise its destructor would stop the process that now belongs to
// this object.
Child::Child(Child&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        Stop();
        pid_ = other.pid_;
        other.pid_ = -1;
    }
    return *this;
}

// A child found to have ended is reaped here and its status dropped, so a later Wait returns -1
// instead of the exit code.
bool Child::Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void Child::Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // 100 polls 10 ms apart give the child about a second to end on SIGTERM before SIGKILL.
    // Running also reaps it, so an early return leaves no zombie.
    for (int i = 0; i < 100; ++i) {
        if (!Running()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

int Child::Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // An exit with code 3 gives 3; death by SIGKILL (9) gives 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

PtyPair::PtyPair(const std::string& linkA, const std::string& linkB) : a_(linkA), b_(linkB) { Start(); }

void PtyPair::Start() {
    // The new socat is spawned before the assignment stops the one held so far, so a caller that
    // reuses the link names must Kill first, as Restart does.
    socat_ = Child({"socat", "pty,raw,echo=0,link=" + a_, "pty,raw,echo=0,link=" + b_});
    // fs::exists follows a link, so each end counts only when the pty behind it is there too.
    if (!WaitUntil([&] { return fs::exists(a_) && fs::exists(b_); }, 5000))
        throw std::runtime_error("socat made no pty pair");
}

void PtyPair::Restart() {
    Kill();
    // socat removes its links as it ends; one left over would make the new socat fail.
    std::error_code ec;
    fs::remove(a_, ec);
    fs::remove(b_, ec);
    Start();
}

// The Kill inside Restart finds no process left and returns at once, so the pause isn't lengthened
// by it.
void PtyPair::Reset(std::chrono::milliseconds away) {
    Kill();
    std::this_thread::sleep_for(away);
    Restart();
}

StandIn::StandIn(const std::string& port, const std::string& workdir, const StandInOptions& options)
    : workdir_(workdir) {
    std::vector<std::string> argv = {"python3",    Script("cmm2_standin.py"),
                                     "--port",     port,
                                     "--workdir",  workdir,
                                     "--receiver", options.receiver,
                                     "--raw",      workdir + "/line.raw",
                                     "--events",   workdir + "/events.log"};
    if (options.promptDelay > 0) {
        argv.push_back("--prompt-delay");
        argv.push_back(std::to_string(options.promptDelay));
    }
    if (options.silent) argv.push_back("--silent");
    if (options.reject) argv.push_back("--reject");
    if (!options.programOutput.empty()) {
        argv.push_back("--program-output");
        argv.push_back(options.programOutput);
    }
    if (options.programSeconds > 0) {
        argv.push_back("--program-seconds");
        argv.push_back(std::to_string(options.programSeconds));
    }
    if (options.endless) argv.push_back("--endless");
    if (options.picomite) argv.push_back("--picomite");
    if (!options.programFault.empty()) argv.insert(argv.end(), {"--program-fault", options.programFault});
    if (!options.programError.empty()) argv.insert(argv.end(), {"--program-error", options.programError});
    if (options.running) argv.push_back("--running");
    if (options.outlivesReset) argv.push_back("--outlive-reset");
    if (!options.drive.empty()) {
        argv.push_back("--drive");
        argv.push_back(options.drive);
    }
    if (options.pageLines > 0) {
        argv.push_back("--page-lines");
        argv.push_back(std::to_string(options.pageLines));
    }
    // An empty value passes no flag, which leaves the choice to the script.
    for (const auto& [flag, value] : {std::pair{"--device", options.device}, std::pair{"--mm-ver", options.mmVer}}) {
        if (value.empty()) continue;
        argv.push_back(flag);
        argv.push_back(value);
    }
    if (options.noCfunaddr) argv.push_back("--no-cfunaddr");
    // An optional, not a zero check, decides here, so a table address of 0 can be passed too. The
    // number goes out in decimal: 0x100002D4 becomes 268436180.
    if (options.callTable) {
        argv.push_back("--call-table");
        argv.push_back(std::to_string(*options.callTable));
    }
    argv.push_back("--quiet");
    argv.push_back(std::to_string(options.quiet));
    if (options.rxTimeout > 0) {
        argv.push_back("--rx-timeout");
        argv.push_back(std::to_string(options.rxTimeout));
    }
    child_ = Child(argv, "", workdir + "/standin.err");
    // If this throws, child_ is already built, so its destructor still stops the process.
    if (!WaitForEvent("ready", 10000))
        throw std::runtime_error("the stand-in did not start: " + ReadFile(workdir + "/standin.err"));
}

std::string StandIn::Raw() const { return ReadFile(workdir_ + "/line.raw"); }

std::vector<std::string> StandIn::Events() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(workdir_ + "/events.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The whole log is read again at each poll, so an event logged before the call counts as well.
// Waiting for a second event with the same prefix therefore returns at once.
bool StandIn::WaitForEvent(const std::string& prefix, int timeoutMs) const {
    return WaitUntil(
        [&] {
            for (const auto& e : Events())
                if (e.rfind(prefix, 0) == 0) return true;
            return false;
        },
        timeoutMs);
}

Relay::Relay(const std::string& a, const std::string& b, const std::string& workdir, const RelayOptions& options)
    : statsFile_(workdir + "/relay.stats") {
    const std::string ready = workdir + "/relay.ready";
    std::vector<std::string> argv = {"python3",  Script("relay.py"),
                                     "--a",      a,
                                     "--b",      b,
                                     "--damage", std::to_string(options.damage),
                                     "--drop",   std::to_string(options.drop),
                                     "--lossy",  options.lossy,
                                     "--baud",   std::to_string(options.baud),
                                     "--seed",   std::to_string(options.seed),
                                     "--stats",  statsFile_,
                                     "--ready",  ready};
    argv.push_back("--clean-first");
    argv.push_back(std::to_string(options.cleanFirst));
    for (const auto& at : options.damageAt) {
        argv.push_back("--damage-at");
        argv.push_back(at);
    }
    child_ = Child(argv, "", workdir + "/relay.err");
    if (!WaitUntil([&] { return fs::exists(ready); }, 10000)) throw std::runtime_error("the relay did not start");
}

// The user-declared destructor leaves Relay without a move constructor, and the Child member rules
// out copying, so a Relay stays where it was built.
Relay::~Relay() { Stop(); }

void Relay::Stop() { child_.Stop(); }

std::vector<std::string> Relay::Stats() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(statsFile_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The condition is tested before the clock, so it runs at least once even with a timeout of 0, and
// once more after the last sleep. A slow condition can overrun the deadline, since nothing
// interrupts it.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool Have(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

std::string RandomBytes(std::size_t n, unsigned seed) {
    // The C++ standard fixes the output sequence of mt19937, so a seed gives the same bytes with
    // any standard library. Each byte is the low 8 bits of one draw, which makes a shorter string
    // a prefix of a longer one from the same seed.
    std::mt19937 gen(seed);
    std::string bytes(n, '\0');
    for (auto& b : bytes) b = static_cast<char>(gen() & 0xFF);
    return bytes;
}

}  // namespace tarnwick::rig
