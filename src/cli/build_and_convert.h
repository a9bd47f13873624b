#pragma once
#include <CLI/CLI.hpp>

#include <string>

#include "common/board.h"
#include "csub/conversion.h"
#include "toolchain/direct_build.h"
#include "toolchain/option_defaults.h"

namespace tarnwick::cli {

// What the commands that start from a C source (merge, join, run) are given.
struct BuildOptions {
    std::string source;
    std::string name;             // MERGE: the CSUB's name; "" with no nameOrigin: the source's base name
    std::string nameOrigin;       // where a MERGE name came from ("--name", "the saved csub-name"), for messages
    std::string toolchain;        // "": the folder of arm-none-eabi-gcc on PATH
    std::string toolchainOrigin;  // where a given toolchain came from: "--toolchain" unless set
    std::string compilerOptions = kDefaultCompilerOptions;
    std::string linkerOptions = kDefaultLinkerOptions;
    const Board* board = nullptr;  // the board built for, recorded in the .bas file; nullptr: none recorded
};

// A C source: a name ending in ".c", in either case.
bool IsCSource(const std::string& path);
// A source a build starts from: C (IsCSource) or assembler (".s", or ".S" through the
// preprocessor).
bool IsBuildSource(const std::string& path);
// "<path> is not <takes>; ..." pointing to 'tarnwick convert' for a linked ELF file.
std::string NotASourceMessage(const std::string& path, const std::string& takes);
// Throws UsageError with NotASourceMessage unless IsBuildSource(path): a build never
// starts from another file (it would replace <base>.o and <base>.elf beside it).
void RequireBuildSource(const std::string& path);

// Adds --toolchain, --compiler-options and --linker-options to cmd. Their help names
// the saved choices as defaults where the command takes them (merge, join), the built-in
// ones otherwise.
void AddToolchainOptions(CLI::App* cmd, BuildOptions& o, bool savedDefaults = false);

// What a build was run with and what it found: the links that JOIN makes after it repeat it.
struct BuiltSource {
    DirectBuild build;
    LinkLibraries libraries;  // linked after the object
};

// Compiles and links o.source beside it (with the libraries of the compiler options) and
// fills request for converting the ELF file in the given layout. False when the build
// failed (its output has been printed). `built`, when given, receives the build.
// Throws UsageError, before anything is built, when the source is no C file or cannot be
// found, when a MERGE name breaks MMBasic's name rule, or when the toolchain folder is
// missing or incomplete.
bool BuildForConversion(const BuildOptions& o, Layout layout, ConversionRequest& request, BuiltSource* built = nullptr);

// How o.source (`source`: its absolute, native path) is built: the toolchain folder (given,
// else the folder of arm-none-eabi-gcc on PATH), the options, the linker script and the
// archive of tarnwick's own routines. Throws UsageError when the toolchain folder is
// missing or incomplete.
DirectBuild PlanBuild(const BuildOptions& o, const std::string& source);

// The name of the CSUB a MERGE of o.source writes; throws UsageError (with the rule) when
// MMBasic could not load a CSUB of that name.
std::string MergeCsubName(const BuildOptions& o);

// BuildForConversion, then the conversion with its report; returns the exit code.
// result, when given, receives what the conversion wrote. In JOIN, when the compiler
// options give each function its own section, a function that calls others is linked
// once more on its own with what it calls, into a block of its own (BlockLinks); Ctrl-C
// then ends the work with status 130, its scratch files removed.
int BuildAndConvert(const BuildOptions& o, Layout layout, ConversionResult* result = nullptr);

// What merge, join and watch take from the saved choices when `cmd` was not given them:
// the source, the toolchain folder, the compiler options for the board (`boardName` as
// given to --board, "" for the saved board), the linker options, a MERGE name. False (the
// problem reported) when the settings file is no settings file or the saved board is none.
bool TakeSavedChoices(CLI::App* cmd, BuildOptions& o, const std::string& boardName, Layout layout);

}  // namespace tarnwick::cli
