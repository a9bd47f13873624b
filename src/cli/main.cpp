// tarnwick: C source -> CSUB blocks for the Colour Maximite 2, from the command line.
#include <CLI/CLI.hpp>
#include <iostream>
#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "cli/cli_support.h"
#include "cli/csub_commands.h"
#include "common/text.h"
#include "platform/platform.h"
#ifdef _WIN32
#include "platform/win32/console_program.h"
#endif

#ifdef TARNWICK_WITH_EMULATOR
namespace tarnwick::cli {
void RegisterRun(CLI::App& app, int& exitCode);  // cmd_run.cpp
}
#endif

namespace tarnwick::cli {
void RegisterConfigCommands(CLI::App& app, int& exitCode);  // cmd_config.cpp
void RegisterSend(CLI::App& app, int& exitCode);            // cmd_send.cpp
void RegisterPorts(CLI::App& app, int& exitCode);           // cmd_ports.cpp
void RegisterWhere(CLI::App& app, int& exitCode);           // cmd_where.cpp
void RegisterTerm(CLI::App& app, int& exitCode);            // cmd_term.cpp
void RegisterWatch(CLI::App& app, int& exitCode);           // cmd_watch.cpp
}

#ifndef TARNWICK_VERSION
#define TARNWICK_VERSION "0"
#endif

namespace {

using Registrar = void (*)(CLI::App& app, int& exitCode);

// Every command, with the function that sets it up (one function may set up two).
struct Command {
    std::string_view name;
    Registrar add;
};
constexpr Command kCommands[] = {
    {"convert", tarnwick::cli::RegisterConvert},
    {"merge", tarnwick::cli::RegisterBuildCommands},
    {"join", tarnwick::cli::RegisterBuildCommands},
    {"config", tarnwick::cli::RegisterConfigCommands},
    {"send", tarnwick::cli::RegisterSend},
    {"ports", tarnwick::cli::RegisterPorts},
    {"where", tarnwick::cli::RegisterWhere},
    {"term", tarnwick::cli::RegisterTerm},
    {"watch", tarnwick::cli::RegisterWatch},
#ifdef TARNWICK_WITH_EMULATOR
    {"run", tarnwick::cli::RegisterRun},
#endif
};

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

bool IsCommand(std::string_view name) {
    for (const Command& c : kCommands)
        if (c.name == name) return true;
    return false;
}

// What to say about a first word that names no command of this build, and the exit code.
int UnknownCommand(std::string_view word) {
    if (word == "run") {
        std::cerr << "tarnwick: 'run' is not in this build of tarnwick: it needs the Unicorn emulator. Install "
                     "libunicorn-dev and build with the linux preset (scripts/test.sh, or cmake --preset linux && "
                     "cmake --build --preset linux), which has TARNWICK_EMULATOR=ON\n";
        return tarnwick::cli::kExitUsage;
    }
    std::string_view nearest;
    std::size_t best = 3;  // two slips at most
    for (const Command& c : kCommands) {
        const std::size_t d = Distance(word, c.name);
        if (d < best || (d == best && nearest.empty() && c.name.starts_with(word))) {
            best = d;
            nearest = c.name;
        }
    }
    std::cerr << "tarnwick: '" << word << "' is not a tarnwick command"
              << (nearest.empty() ? "" : "; did you mean '" + std::string(nearest) + "'?")
              << " ('tarnwick help' lists the commands)\n";
    return tarnwick::cli::kExitUsage;
}

// A word on a command line that is a value even though it begins with "-": a negative
// number as tarnwick run takes one (-5, -2.5, -.5, -&HFF, -0x10, -inf, -nan).
bool IsNegativeValue(std::string_view word) {
    if (word.size() < 2 || word[0] != '-') return false;
    const char c = word[1];
    if ((c >= '0' && c <= '9') || c == '.' || c == '&') return true;
    std::string rest(word.substr(1));
    std::transform(rest.begin(), rest.end(), rest.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return rest == "inf" || rest == "infinity" || rest == "nan";
}

// The arguments of `cmd` (args[first] on), its options first and then, after "--", its
// values: CLI11 would take a value such as -inf for an option it does not know.
void ValuesAfterOptions(const CLI::App& cmd, std::vector<char*>& args, std::size_t first, std::string& separator) {
    std::vector<char*> options, values;
    bool onlyValues = false;
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string_view word = args[i];
        if (onlyValues || IsNegativeValue(word) || word.empty() || word[0] != '-') {
            if (!onlyValues && word == "--") {
                onlyValues = true;
                continue;
            }
            values.push_back(args[i]);
            continue;
        }
        if (word == "--") {
            onlyValues = true;
            continue;
        }
        // An option the command does not know: CLI11's own message says so, of the words as given.
        const std::string name(word.substr(0, word.find('=')));
        const CLI::Option* option = cmd.get_option_no_throw(name);
        if (!option) return;
        options.push_back(args[i]);
        // An option that takes a value written apart ("--types INTEGER") takes the next word.
        if (option && option->get_items_expected_max() > 0 && word.find('=') == std::string_view::npos &&
            i + 1 < args.size())
            options.push_back(args[++i]);
    }
    args.resize(first);
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(separator.data());
    args.insert(args.end(), values.begin(), values.end());
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    tarnwick::win32::PrepareConsoleProgram(argc, argv);
#endif
    using namespace tarnwick::cli;
    tarnwick::SetMessagesTakeUtf8(tarnwick::platform::OutputTakesUtf8());
    CLI::App app{"tarnwick: turn C functions into CSUB blocks for the Colour Maximite 2 and the PicoMite", "tarnwick"};
    app.set_version_flag("--version", "tarnwick " TARNWICK_VERSION);
    app.require_subcommand(1);
    app.footer("merge, join and send take what their command line does not give from the choices saved in "
               "KVELLConfig.txt in the working folder, shared with the Windows tool ('tarnwick config' shows them). "
               "'tarnwick help COMMAND' (or 'tarnwick COMMAND --help') tells each command's options.");
    int exitCode = kExitOk;
    // "tarnwick help [COMMAND]" is "tarnwick [COMMAND] --help".
    std::vector<char*> args(argv, argv + argc);
    std::string helpFlag = "--help";
    const bool helpAsked = argc >= 2 && std::string_view(argv[1]) == "help";
    if (helpAsked) {
        if (argc > 3) {
            std::cerr << "tarnwick: help takes one command at most ('tarnwick help merge')\n";
            return kExitUsage;
        }
        if (argc == 3 && !IsCommand(argv[2])) return UnknownCommand(argv[2]);
        args.erase(args.begin() + 1);
        args.push_back(helpFlag.data());
    } else if (argc >= 2 && argv[1][0] != '-' && !IsCommand(argv[1])) {
        return UnknownCommand(argv[1]);
    }
    RegisterCommands(app, exitCode, static_cast<int>(args.size()), args.data());
    // tarnwick run takes argument values, and a negative one is a value, not an option.
    std::string separator = "--";
    if (args.size() > 2 && std::string_view(args[1]) == "run" && !helpAsked)
        for (const CLI::App* run : app.get_subcommands([](const CLI::App* c) { return c->get_name() == "run"; }))
            ValuesAfterOptions(*run, args, 2, separator);
    if (argc == 1) {
        // No command: what there is to ask for.
        std::cerr << app.help();
        return kExitUsage;
    }
    try {
        app.parse(static_cast<int>(args.size()), args.data());
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kExitUsage;
    } catch (const UsageError& e) {
        std::cerr << "tarnwick: " << e.message << "\n";
        return kExitUsage;
    }
    return exitCode;
}
