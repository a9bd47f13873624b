#include "cli/commands.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_support.h"

namespace tarnwick::cli {
namespace {

// Every command, with the function that sets it up (one function may set up two).
constexpr Command kCommands[] = {
    {"convert", RegisterConvert},
    {"merge", RegisterBuildCommands},
    {"join", RegisterBuildCommands},
    {"config", RegisterConfigCommands},
    {"send", RegisterSend},
    {"ports", RegisterPorts},
    {"info", RegisterInfo},
    {"where", RegisterWhere},
    {"term", RegisterTerm},
    {"files", RegisterFiles},
    {"get", RegisterGet},
    {"put", RegisterPut},
    {"rm", RegisterRm},
    {"watch", RegisterWatch},
    {"new", RegisterNew},
    {"examples", RegisterNew},
#ifdef TARNWICK_WITH_EMULATOR
    {"run", RegisterRun},
#endif
};

// The edit distance between two names (insertions, deletions, substitutions, and a swap of
// two neighbours, the usual typing slips).
std::size_t Distance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

std::string NearestName(std::string_view word, const std::vector<std::string>& names) {
    std::string nearest;
    std::size_t best = 3;  // two slips at most
    for (const std::string& name : names) {
        const std::size_t d = Distance(word, name);
        if (d < best || (d == best && nearest.empty() && name.starts_with(word))) {
            best = d;
            nearest = name;
        }
    }
    return nearest;
}

int UnknownOptions(const CLI::App& cmd) {
    std::vector<std::string> names;
    for (const CLI::Option* option : cmd.get_options()) {
        for (const std::string& n : option->get_lnames()) names.push_back("--" + n);
        for (const std::string& n : option->get_snames()) names.push_back("-" + n);
    }
    int unknown = 0;
    for (const std::string& word : cmd.remaining()) {
        // Values (run's -5, -.5, -&HFF) are not options.
        if (word.size() < 2 || word[0] != '-' || word == "--" || std::isdigit(static_cast<unsigned char>(word[1])) ||
            word[1] == '.' || word[1] == '&')
            continue;
        const std::string name = word.substr(0, word.find('='));
        const std::string nearest = NearestName(name, names);
        std::cerr << "tarnwick: '" << name << "' is not an option of 'tarnwick " << cmd.get_name() << "'"
                  << (nearest.empty() ? "" : "; did you mean '" + nearest + "'?") << " ('tarnwick help "
                  << cmd.get_name() << "' lists its options)\n";
        ++unknown;
    }
    return unknown;
}

std::span<const Command> Commands() { return kCommands; }

// Setting up a command's options and checks costs more than a small conversion does, so
// a command named first is set up alone: nothing else can run then, and its help and its
// errors are the same either way. Anything else (no command, help, the version, a
// mistyped name) meets them all, so that the list and CLI11's errors stay complete.
void RegisterCommands(CLI::App& app, int& exitCode, int argc, char** argv) {
    if (argc > 1)
        for (const Command& c : kCommands)
            if (c.name == argv[1]) return c.add(app, exitCode);
    Registrar done = nullptr;
    for (const Command& c : kCommands)
        if (c.add != done) {
            c.add(app, exitCode);
            done = c.add;
        }
}

bool IsCommand(std::string_view name) {
    for (const Command& c : kCommands)
        if (c.name == name) return true;
    return false;
}

// What to say about a first word that names no command of this build, and the exit code.
int UnknownCommand(std::string_view word) {
    if (word == "run") {
#ifdef _WIN32
        // A Windows user cannot build with the emulator either: Unicorn has no Windows build
        // among the packages this program is built from. WSL runs the Linux package as it is.
        std::cerr << "tarnwick: 'run' is in the Linux tarnwick only: the Unicorn emulator it runs on has no "
                     "Windows build. On Windows, install the Debian package (tarnwick_<version>_amd64.deb) in "
                     "WSL with Debian 12 and use 'tarnwick run' there; the other commands work here\n";
#else
        std::cerr << "tarnwick: 'run' is not in this build of tarnwick: it needs the Unicorn emulator. Install "
                     "libunicorn-dev and build with the linux preset (scripts/test.sh, or cmake --preset linux && "
                     "cmake --build --preset linux), which has TARNWICK_EMULATOR=ON\n";
#endif
        return kExitUsage;
    }
    std::vector<std::string> names;
    for (const Command& c : kCommands) names.emplace_back(c.name);
    const std::string nearest = NearestName(word, names);
    std::cerr << "tarnwick: '" << word << "' is not a tarnwick command"
              << (nearest.empty() ? "" : "; did you mean '" + nearest + "'?")
              << " ('tarnwick help' lists the commands)\n";
    return kExitUsage;
}

}  // namespace tarnwick::cli
