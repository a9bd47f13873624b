// tarnwick run SOURCE.c|FILE.bas [--board B] [--name NAME] [--types T,...] [--max-steps N]
// [--check] [--load-address ADDR] [--call-table ADDR] [--input TEXT] [ARG...]: call a CSUB
// in an emulated ARM core the way the board's MMBasic calls it, with the firmware's
// routines behind the board's call table, and show what it printed and did to its
// arguments.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>

#include "cli/board_choice.h"
#include "cli/build_and_convert.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/run_gdb.h"
#include "cli/run_profile.h"
#include "common/hex.h"
#include "common/paths.h"
#include "common/read_file.h"
#include "csub/c_declarations.h"
#include "csub/csub_file_name.h"
#include "emu/csub_emulator.h"
#include "emu/run_devices.h"

namespace tarnwick::cli {
namespace {

// Holds the command line as typed. Numbers and addresses stay text until Run parses them, so that
// a bad one can be quoted in the error; the ...Given flags tell an option left out from one given
// an empty value.
struct RunCommandOptions {
    BuildOptions build;  // build.name: the CSUB's name (C file) or the block to run (.bas file)
    std::vector<std::string> args;
    std::string types;
    bool typesGiven = false;
    std::string maxSteps = std::to_string(emu::kDefaultMaxSteps);
    std::string loadAddress;
    std::string callTable;
    std::string input;
    std::string board;
    bool compilerOptionsGiven = false;
    bool check = false;
    bool profile = false;
    bool json = false;
    std::string gdb;             // [HOST:]PORT
    emu::DeviceOptions devices;  // --screen, --pins, --timing and the like
};

// Failures are usage errors, since the path comes from the command line. A folder is tested first
// to get a message of its own.
std::string ReadBasFile(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(PathFromUtf8(path), ec)) throw UsageError{path + " is a folder, not a file"};
    FileBytes bytes;
    if (ReadWholeFile(path, bytes) != ReadStatus::Ok)
        throw UsageError{"cannot open " + path + ": " + WhyCannotRead(path)};
    return std::string(bytes.View());
}

std::uint32_t ParseAddress(const std::string& text, const std::string& option) {
    try {
        std::size_t used = 0;
        const bool sign = !text.empty() && (text[0] == '-' || text[0] == '+');
        // stoull would accept "-1" and wrap it to a huge number. A signed text gets 0x100000000
        // instead, one more than the largest address, and fails the test below.
        const unsigned long long v = sign ? 0x100000000ull : std::stoull(text, &used, 0);
        // `used` must reach the end of the text, which refuses "0x1000z". Base 0 reads 0x as
        // hexadecimal and a leading 0 as octal, so 010 is 8. What stoull throws is swallowed, so
        // that all bad texts end in the one message below.
        if (used == text.size() && v <= 0xFFFFFFFFull) return static_cast<std::uint32_t>(v);
    } catch (const std::exception&) {}
    throw UsageError{option + ": \"" + text + "\" is not an address (0x10000000, or decimal)"};
}

// A whole number of instructions, at least one: "-1" once meant no limit at all, so that
// an endless loop never stopped.
std::uint64_t ParseMaxSteps(const std::string& text) {
    std::uint64_t v = 0;
    // from_chars takes neither a sign nor leading blanks for an unsigned number and reports
    // overflow, so "-1" is refused. Comparing `end` with the end of the text refuses "100k".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || v == 0)
        throw UsageError{"--max-steps: \"" + text + "\" is not a number of instructions from 1 to " +
                         std::to_string(std::numeric_limits<std::uint64_t>::max())};
    return v;
}

// `returnValue`: whether r1:r0 mean anything (main is declared to return a value, or
// nothing says it is not).
void PrintResult(const CsubBlock& block, const emu::RunResult& r, bool returnValue) {
    // Turns the entry address into an index into the block's words: an entry 24 bytes after the
    // load address is word 6. When no function is known there, the CSUB's name is used.
    std::string who = block.FunctionAt((r.entry - r.loadAddress) / 4);
    if (who.empty()) who = "CSUB " + block.name;
    std::cout << who << " returned after " << r.steps << " instructions\n";
    for (std::size_t i = 0; i < r.arguments.size(); ++i)
        std::cout << "  argument " << (i + 1) << " " << emu::TypeName(r.arguments[i].type) << ": "
                  << emu::FormatValue(r.arguments[i]) << "\n";
    if (returnValue) std::cout << "  return value: " << r.returnValue << "\n";
    if (r.microseconds > 0) std::cout << "  uSec waited: " << r.microseconds << " microseconds (not in real time)\n";
    // Results go to standard output and warnings to standard error; flushing in between keeps them
    // in this order on a terminal.
    std::cout << std::flush;
    for (const std::string& w : r.warnings) std::cerr << "warning: " << who << " returned, but " << w << "\n";
}

// The console output of the first run, straight to standard output as the board would
// send it; a line of tarnwick's own then starts on a line of its own.
// The functions a C source defines, in order ("" for an assembler source: it is not read).
std::vector<std::string> DefinedFunctions(const std::string& source) {
    // An empty list also comes back when the source cannot be read, so callers must take it as
    // "not known" and not as "defines nothing". A function defined more than once, as under #if
    // and #else, is listed once.
    std::vector<std::string> names;
    if (!IsCSource(source)) return names;
    FileBytes bytes;
    if (ReadWholeFile(source, bytes) != ReadStatus::Ok) return names;
    for (const FunctionDeclaration& f : FindFunctionDeclarations(bytes.View()))
        if (f.definition && std::find(names.begin(), names.end(), f.name) == names.end()) names.push_back(f.name);
    return names;
}

std::string Listed(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
    return list;
}

// The compiler options with -g, unless they ask for debug information already (-g,
// -g3, -ggdb, ...).
std::string WithLineInformation(const std::string& options) {
    std::istringstream words(options);
    // -g0 turns debug information off, so it does not count as asking for it. "-O2 -g0" becomes
    // "-O2 -g0 -g", where the last option wins; "-O2 -g3" comes back unchanged.
    for (std::string word; words >> word;)
        if (word.rfind("-g", 0) == 0 && word != "-g0") return options;
    return options + " -g";
}

class ConsoleEcho {
public:
    void operator()(std::string_view text) {
        std::cout << text << std::flush;
        // An empty piece moves nothing on the screen, so the state stays, and back() is not called
        // on an empty view.
        if (!text.empty()) atLineStart_ = text.back() == '\n';
    }
    // Can be called twice without harm: after a fault under gdb the handler ends the line, and the
    // call after the run then prints nothing.
    void EndLine() {
        if (!atLineStart_) std::cout << "\n" << std::flush;
        atLineStart_ = true;
    }

private:
    bool atLineStart_ = true;
};

// Brings both kinds of source to the same point, a .bas file with CSUB blocks: a C or assembler
// source is built and converted into one first. Then it picks the block, matches the values to the
// argument types, runs the call and prints what it left behind; with --check it runs a second time
// elsewhere.
int Run(RunCommandOptions& o) {
    // The command line is checked whole before anything is built.
    emu::RunOptions options;
    options.maxSteps = ParseMaxSteps(o.maxSteps);
    const Board* board = ChosenBoard(o.board);
    if (!board) return kExitError;
    options.board = board->id;
    if (!o.loadAddress.empty()) {
        options.loadAddress = ParseAddress(o.loadAddress, "--load-address");
        if (const std::string problem = emu::LoadAddressProblem(*board, *options.loadAddress); !problem.empty())
            throw UsageError{"--load-address: " + problem};
    }
    if (!o.callTable.empty()) {
        options.callTable = ParseAddress(o.callTable, "--call-table");
        if (*options.callTable % 4 != 0)
            throw UsageError{"--call-table: " + HexAddress(*options.callTable) +
                             " is not a multiple of 4 (the table is an array of 32-bit addresses)"};
    }
    options.input = o.input;
    options.profile = o.profile;
    if (o.json && !o.profile) throw UsageError{"--json: the profile is what it writes as JSON: give --profile too"};
    std::optional<emu::GdbAddress> gdbAddress;
    if (!o.gdb.empty()) {
        try {
            // The parsers throw plain standard exceptions; wrapping them makes a mistake in an
            // option a usage error here too.
            gdbAddress = emu::ParseGdbAddress(o.gdb);
        } catch (const std::invalid_argument& e) {
            throw UsageError{std::string("--gdb: ") + e.what()};
        }
    }
    try {
        emu::ApplyDeviceOptions(o.devices, board->id, options);
    } catch (const std::invalid_argument& e) {
        throw UsageError{e.what()};
    }
    // An empty --types would otherwise pass as a CSUB without arguments, which is seldom what a
    // script with an unset variable means.
    if (o.typesGiven && o.types.find_first_not_of(" \t") == std::string::npos)
        throw UsageError{"--types: give the argument types, such as \"INTEGER, FLOAT, STRING\""};
    std::string basPath = o.build.source;
    bool returnsValue = false;  // what main's declaration says; a .bas file does not tell
    bool voidMain = false;      // main is declared void: it returns nothing to show
    std::string blockName = o.build.name;
    if (!IsBasFileName(o.build.source) && !IsBuildSource(o.build.source))
        throw UsageError{NotASourceMessage(o.build.source, "a C or assembler source (.c, .s, .S) or a .bas file")};
    if (!IsBasFileName(o.build.source)) {
        // A C source: build and convert it in MERGE, like 'tarnwick merge', for the board.
        o.build.compilerOptions = CompilerOptionsFor(
            *board, o.compilerOptionsGiven ? std::optional(o.build.compilerOptions) : std::nullopt, std::nullopt);
        WarnAboutOtherCore(*board, o.build.compilerOptions, false);
        // Line information for the profile's lines; it changes no byte of the code.
        if (o.profile || gdbAddress) o.build.compilerOptions = WithLineInformation(o.build.compilerOptions);
        o.build.board = board;
        // Without main there is no MERGE CSUB to call: --name picks one function, built as
        // JOIN builds it, into a block of its own with what it calls.
        const std::vector<std::string> functions = DefinedFunctions(o.build.source);
        const bool hasMain = std::find(functions.begin(), functions.end(), "main") != functions.end();
        // Needs a function list that is known. An assembler source has an empty one, so it is
        // built as a MERGE even with --name, and the check of the name below is skipped.
        const bool oneFunction = !hasMain && !functions.empty() && !o.build.name.empty();
        if (oneFunction && std::find(functions.begin(), functions.end(), o.build.name) == functions.end())
            throw UsageError{"--name " + o.build.name + ": " + o.build.source + " defines no function of that name (" +
                             Listed(functions) + ")"};
        ConversionResult converted;
        const int rc = BuildAndConvert(o.build, oneFunction ? Layout::Join : Layout::Merge, &converted);
        // The build failed. When the source has functions but no main, that is a likely reason, so
        // the note shows how to run one of them by name.
        if (rc != kExitOk) {
            if (!hasMain && !functions.empty())
                std::cerr << "note: " << o.build.source << " has no main; 'tarnwick run " << o.build.source
                          << " --name FUNCTION [ARG...]' runs one of its functions (" << Listed(functions) << ")\n";
            return rc;
        }
        basPath = converted.outputPath;
        returnsValue = converted.mainReturnsValue;
        // Set only for a C source whose main is known to return nothing. For an assembler source,
        // a single function or a .bas file it stays false, and the return value is printed because
        // nothing rules it out.
        voidMain = !oneFunction && !returnsValue && IsCSource(o.build.source);
        if (!oneFunction) blockName.clear();  // the file holds the one merged block
    }

    const std::vector<CsubBlock> blocks = ParseCsubBlocks(ReadBasFile(basPath));
    const CsubBlock& block = SelectBlock(blocks, blockName);

    std::vector<emu::ArgType> types;
    // --types goes before the block's call-format comment. With neither, the call can be made only
    // without values, as their types would have to be guessed.
    if (o.typesGiven) {
        types = emu::ParseTypeList(o.types);
    } else if (block.hasCallFormat) {
        try {
            types = emu::ParseTypeList(block.callFormatTypes);
        } catch (const emu::ArgumentError& e) {
            // Caught here, and not left to the callback, so that the message can name the CSUB and
            // point to --types.
            throw UsageError{"the call format of CSUB " + block.name + " cannot be used (" + e.what() +
                             "): give the argument types with --types"};
        }
    } else if (!o.args.empty()) {
        throw UsageError{"CSUB " + block.name +
                         " carries no call-format comment: give the argument types with --types"};
    }
    std::string list;
    for (emu::ArgType t : types) list += (list.empty() ? "" : ", ") + std::string(emu::TypeName(t));
    // Too many values are an error, while too few are allowed below. This test also keeps types[i]
    // in range in the loop that parses the values.
    if (types.size() < o.args.size())
        throw UsageError{"CSUB " + block.name + " takes " + std::to_string(types.size()) + " argument" +
                         (types.size() == 1 ? "" : "s") + (list.empty() ? "" : " (" + list + ")") + ", " +
                         std::to_string(o.args.size()) + " given"};
    if (types.size() > o.args.size()) {
        // As in BASIC: an argument left out is a null pointer to the CSUB.
        const std::size_t first = o.args.size() + 1;
        std::cerr << "note: CSUB " << block.name << " takes " << types.size() << " arguments (" << list << "); "
                  << (first == types.size()
                          ? "argument " + std::to_string(first) +
                                " is not given and passed as a "
                                "null pointer"
                          : "arguments " + std::to_string(first) + " to " + std::to_string(types.size()) +
                                " are not given and passed as null pointers")
                  << ", as MMBasic does\n";
        // Tells the emulator how many arguments the CSUB expects, since `values` holds just the
        // ones given.
        options.declaredArguments = types.size();
    }
    std::vector<emu::CsubValue> values;
    for (std::size_t i = 0; i < o.args.size(); ++i) {
        try {
            values.push_back(emu::ParseValue(types[i], o.args[i]));
        } catch (const emu::ArgumentError& e) {
            throw UsageError{"argument " + std::to_string(i + 1) + ": " + e.what()};
        }
    }

    // What the CSUB prints comes between the line that says where it is and the results.
    const std::uint32_t load = emu::CheckedLoadAddress(block, options);
    // The first word gives the entry, counted in words after itself: with 5 in it the entry is at
    // load + 4 + 20. The line is printed only when that lies inside the block; testing the size
    // first keeps size() - 1 from wrapping at 0.
    if (block.words.size() >= 2 && block.words[0] < block.words.size() - 1)
        std::cout << "CSUB " << block.name << ": " << block.words.size() << " words at " << HexAddress(load)
                  << ", entry " << HexAddress(load + 4 + 4 * block.words[0]) << std::endl;
    ConsoleEcho echo;
    // A copy, so that the console and gdb hooks stay out of `options`. The second run of --check
    // starts from `options` and so neither prints the output again nor waits for gdb.
    emu::RunOptions firstOptions = options;
    firstOptions.console = [&echo](std::string_view text) { echo(text); };
    std::unique_ptr<emu::GdbServer> gdb;
    bool faultShown = false;
    if (gdbAddress) {
        try {
            // Comes after all checks of the arguments, so nobody attaches gdb to a call that is
            // then refused. The server is owned here because the run gets a bare pointer to it.
            gdb = WaitForGdb(*gdbAddress, block, load, load + 4 + 4 * block.words[0], basPath);
        } catch (const emu::GdbServerError& e) {
            std::cerr << "error: --gdb: " << e.what() << "\n";
            return kExitError;
        }
        firstOptions.gdb = gdb.get();
        // The fault is told when gdb stops at it, not when gdb lets the run end.
        firstOptions.gdbFault = [&echo, &faultShown](const std::string& message) {
            echo.EndLine();
            std::cerr << "error: " << message << std::endl;
            // Keeps the same fault from being printed again after the run has ended.
            faultShown = true;
        };
    }
    const emu::RunResult first = emu::RunCsub(block, values, firstOptions);
    echo.EndLine();
    // The screen and the pins as the call left them, also after a fault.
    try {
        // Done before the outcome is looked at, so a picture or a pin trace is there to explain a
        // fault. If one cannot be written, the command ends with an error and prints no results.
        for (const std::string& line : emu::WriteDeviceOutputs(o.devices, board->id, first)) std::cout << line << "\n";
    } catch (const std::runtime_error& e) {
        std::cerr << "error: " << e.what() << "\n";
        return kExitError;
    }
    if (options.timing) std::cout << emu::TimingLine(*board, first) << "\n";
    // Covers any end other than a normal return. The arguments are not shown then, but the profile
    // is, since it tells where the instructions went, and --check is left out.
    if (first.outcome != emu::RunOutcome::Returned) {
        if (!faultShown) std::cerr << "error: " << first.message << "\n";
        if (o.profile) PrintProfile(std::cout, block, first, *board, basPath, o.build.toolchain, o.json);
        return kExitError;
    }
    PrintResult(block, first, !voidMain);
    if (o.profile) PrintProfile(std::cout, block, first, *board, basPath, o.build.toolchain, o.json);
    if (!o.check) return kExitOk;

    // A CSUB must work wherever it is loaded. The same values are run at another address, and a
    // difference in the results points to code or data that relies on a fixed place.
    emu::RunOptions other = options;
    other.loadAddress = emu::SecondLoadAddress(first.loadAddress, block.words.size(), options);
    const emu::RunResult second = emu::RunCsub(block, values, other);
    // The return values are compared only when main is declared to return one. Otherwise r1:r0
    // hold leftovers, which may differ between the runs without anything being wrong.
    const std::vector<std::string> diffs = emu::CompareRuns(first, second, returnsValue);
    if (diffs.empty()) {
        std::cout << "--check: the same results with the CSUB loaded at " << HexAddress(*other.loadAddress) << "\n";
        return kExitOk;
    }
    for (const std::string& d : diffs) std::cerr << "error: position dependence: " << d << "\n";
    return kExitError;
}

}  // namespace

void RegisterRun(CLI::App& app, int& exitCode) {
    // The option definitions below refer to these fields, and parsing fills them later; the
    // callback's copy of the pointer keeps them alive until then.
    auto o = std::make_shared<RunCommandOptions>();
    CLI::App* cmd = app.add_subcommand(
        "run", "Call a CSUB in an emulated ARM core as MMBasic does and show its arguments afterwards");
    cmd->add_option("FILE", o->build.source,
                    "A C source (built and converted in MERGE first) or a .bas file holding CSUB blocks")
        ->required();
    cmd->add_option("ARG", o->args, "The argument values, in order (INTEGER, FLOAT or STRING)");
    cmd->add_option("--name", o->build.name,
                    "The CSUB to run from a .bas file (default: the first); for a C source, the CSUB's name, or "
                    "without main the function to run (built as JOIN builds it)");
    cmd->add_option("--types", o->types,
                    "Argument types, e.g. \"INTEGER, FLOAT, STRING\" (default: the call-format comment)");
    cmd->add_option("--max-steps", o->maxSteps, "Stop after this many instructions (1 or more)")->capture_default_str();
    cmd->add_option("--load-address", o->loadAddress,
                    "Where the CSUB's first word goes (default: the board's; 0x24000000 on the CMM2)");
    cmd->add_option("--call-table", o->callTable,
                    "Where the firmware's function table is (default: the board's; MM.INFO(CALLTABLE) on the board "
                    "tells)");
    cmd->add_option("--input", o->input, "What getConsole hands the CSUB, a byte a call (then -1)");
    cmd->add_flag("--check", o->check, "Run at a second load address too and report any difference");
    cmd->add_option("--screen", o->devices.screenFile, "Write the board's screen as the CSUB left it to this PNG file");
    cmd->add_option("--screen-size", o->devices.screenSize,
                    "The screen's WIDTHxHEIGHT (PicoMite panel, default 320x240; CMM2 video mode, default 800x600)");
    cmd->add_option("--pins", o->devices.pinsFile,
                    "Write every change of the pins with its time to this Value Change Dump (.vcd) file");
    cmd->add_option("--pin", o->devices.pinSettings, "Give a pin a level for the whole run: GP5=1 (CMM2: pin5=1)");
    cmd->add_option("--pins-in", o->devices.pinsInFile, "Give the pins the levels of this Value Change Dump over time");
    cmd->add_flag("--profile", o->profile,
                  "After the call, show the functions and source lines by instructions run and the board's cycles "
                  "(estimated), and the firmware routines called");
    cmd->add_flag("--json", o->json, "Write the profile as JSON (with --profile)");
    cmd->add_option("--gdb", o->gdb,
                    "Stop before the CSUB's first instruction and serve gdb on [HOST:]PORT (host 127.0.0.1 unless "
                    "given); run prints the gdb-multiarch line to paste")
        ->type_name("[HOST:]PORT");
    cmd->add_flag("--timing", o->devices.timing,
                  "Count the core's cycles and show the time the call takes on the board (on with --pins)");
    AddBoardOption(cmd, o->board);
    AddToolchainOptions(cmd, o->build);
    cmd->callback([o, cmd, &exitCode] {
        // Asks the parser whether the option was there at all, which the text alone cannot tell
        // when it is empty.
        o->typesGiven = cmd->count("--types") > 0;
        o->compilerOptionsGiven = cmd->count("--compiler-options") > 0;
        if (cmd->count("--name") > 0) o->build.nameOrigin = "--name";
        // Errors in the source or in the call become a message and the error exit code. A value
        // that does not fit its type is the user's typing, so it goes on as a usage error, like
        // those Run throws itself.
        try {
            exitCode = Run(*o);
        } catch (const CsubSourceError& e) {
            std::cerr << "error: " << e.what() << "\n";
            exitCode = kExitError;
        } catch (const emu::CsubCallError& e) {
            std::cerr << "error: " << e.what() << "\n";
            exitCode = kExitError;
        } catch (const emu::ArgumentError& e) {
            throw UsageError{e.what()};
        }
    });
}

}  // namespace tarnwick::cli
