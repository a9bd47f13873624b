// tarnwick convert ELF (--merge NAME | --join) [--source FILE.c]
#include <filesystem>

#include "cli/commands.h"
#include "cli/conversion_output.h"
#include "common/paths.h"
#include "csub/basic_limits.h"

namespace tarnwick::cli {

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
        const std::string elf = Utf8FromPath(elfPath);
        ConversionRequest request;
        request.elfPath = elf;
        request.layout = options->join ? Layout::Join : Layout::Merge;
        request.csubName = options->mergeName;
        request.sourceFile = options->source.empty()
                                 ? FolderPart(elf) + BaseName(elf) + ".c"
                                 : Utf8FromPath(std::filesystem::absolute(PathFromUtf8(options->source)));
        exitCode = ConvertAndReport(request);
        (void)cmd;
    });
}

}  // namespace tarnwick::cli
