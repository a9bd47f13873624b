// tarnwick convert ELF (--merge NAME | --join) [--source FILE.c]
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>

#include "cli/build_and_convert.h"
#include "cli/commands.h"
#include "cli/conversion_output.h"
#include "common/paths.h"
#include "csub/basic_limits.h"

namespace tarnwick::cli {
namespace {

// Whether the file begins as every ELF file does (0x7F "ELF").
bool StartsAsElf(const std::string& path) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    char magic[4] = {};
    return in.read(magic, sizeof magic) && std::string_view(magic, sizeof magic) ==
                                               "\x7F"
                                               "ELF";
}

}  // namespace

void RegisterConvert(CLI::App& app, int& exitCode) {
    struct Options {
        std::string elf, mergeName, source;
        bool join = false;
    };
    auto options = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand("convert", "Convert a linked ELF file into <ELF base>_CSub.bas beside it");
    cmd->add_option("ELF", options->elf, "The linked ELF32 file")->required();
    auto* merge = cmd->add_option("--merge", options->mergeName, "One CSUB named NAME holding every function");
    auto* join = cmd->add_flag("--join", options->join, "One CSUB per function, named after it");
    merge->excludes(join);
    join->excludes(merge);
    cmd->add_option("--source", options->source,
                    "The C source for the call-format comments (default: the ELF's base name with .c)");
    cmd->callback([cmd, merge, join, options, &exitCode] {
        if (merge->count() == 0 && join->count() == 0) throw CLI::RequiredError("one of --merge NAME or --join");
        // The name rule every other way to a MERGE name applies.
        if (merge->count() > 0 && !IsBasicName(options->mergeName))
            throw UsageError{"--merge: " + BasicNameProblem(options->mergeName)};
        // Absolute, native paths: the conversion forms file names by plain concatenation.
        const auto elfPath = std::filesystem::absolute(PathFromUtf8(options->elf)).make_preferred();
        // The output goes beside the input: only a file has a beside (not a folder, and
        // not a device such as /dev/zero, whose folder is not the user's).
        std::error_code ec;
        const auto status = std::filesystem::status(elfPath, ec);
        if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
            throw UsageError{options->elf +
                             " is not a file: convert takes a linked ELF file and writes the "
                             ".bas file beside it"};
        // A source given for its ELF file: the build makes the ELF file and converts it.
        if (IsBuildSource(options->elf))
            throw UsageError{options->elf + " is a " + (IsCSource(options->elf) ? "C" : "assembler") +
                             " source, not a linked ELF file: 'tarnwick merge " + options->elf +
                             "' builds it into one CSUB, 'tarnwick join " + options->elf + "' into one per function"};
        const std::string elf = Utf8FromPath(elfPath);
        ConversionRequest request;
        request.elfPath = elf;
        request.layout = options->join ? Layout::Join : Layout::Merge;
        request.csubName = options->mergeName;
        request.sourceFile = options->source.empty()
                                 ? FolderPart(elf) + BaseName(elf) + ".c"
                                 : Utf8FromPath(std::filesystem::absolute(PathFromUtf8(options->source)));
        exitCode = ConvertAndReport(request);
        // The conversion's own words ("NOT a ELF File, ...") name no file: this line does.
        if (exitCode != kExitOk && std::filesystem::is_regular_file(status) && !StartsAsElf(elf))
            std::cerr << "tarnwick: " << options->elf
                      << " is not an ELF file: convert takes a file linked by arm-none-eabi-ld; 'tarnwick merge' and "
                         "'tarnwick join' build one from a C source and convert it\n";
        (void)cmd;
    });
}

}  // namespace tarnwick::cli
