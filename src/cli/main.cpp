// tarnwick: C source -> CSUB blocks for the Colour Maximite 2, from the command line.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <string_view>
#include <vector>

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "common/text.h"
#include "platform/platform.h"
#ifdef _WIN32
#include "platform/win32/console_program.h"
#endif

#ifndef TARNWICK_VERSION
#define TARNWICK_VERSION "0"
#endif

namespace {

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
    app.footer(
        "merge, join and send take what their command line does not give from the choices saved in "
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
    } catch (const CLI::ExtrasError& e) {
        // A mistyped option: the nearest one, as for a mistyped command.
        for (const CLI::App* cmd : app.get_subcommands())
            if (UnknownOptions(*cmd) > 0) return kExitUsage;
        app.exit(e);
        return kExitUsage;
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kExitUsage;
    } catch (const UsageError& e) {
        std::cerr << "tarnwick: " << e.message << "\n";
        return kExitUsage;
    }
    return exitCode;
}
