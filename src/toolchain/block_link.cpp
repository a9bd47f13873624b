/*
 * Links single functions of a compiled object file, each into an ELF image of its own, using a
 * copy of the linker script that places the function first in .text. LinkAlone writes that script,
 * runs the linker and returns the image or a problem text. Prepare can be called beforehand to run
 * several links side by side; its results wait in prepared_ until LinkAlone takes them. Both share
 * the scratch folder, the counter that numbers the files and the linker script's text. These
 * change on the calling thread alone, while the worker threads just run Link.
 */
#include "toolchain/block_link.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <regex>
#include <thread>

#include "common/paths.h"
#include "common/read_file.h"
#include "common/replace_file.h"
#include "toolchain/command_lines.h"

namespace tarnwick {
namespace {

// -T also begins ld's options that place one section (-Ttext=ORG, -Tbss ORG, ...).
bool IsSectionAddressOption(std::string_view arg) {
    for (std::string_view option : {"-Ttext", "-Tdata", "-Tbss", "-Trodata-segment", "-Tldata-segment"})
        if (arg.substr(0, option.size()) == option) return true;
    return false;
}

// The linker script named by args[i] (and, for the two-argument forms, args[i + 1]);
// `used` receives the number of arguments that name it. nullopt when args[i] names none.
std::optional<std::string> ScriptAt(const std::vector<std::string>& args, std::size_t i, std::size_t& used) {
    // "-Tarm-gcc-link.ld" gives "arm-gcc-link.ld". A "-T" that is the last argument names nothing.
    // `used` is 1 whenever nullopt is returned, so a caller can step on by it either way.
    const std::string& arg = args[i];
    used = 1;
    if ((arg == "-T" || arg == "--script") && i + 1 < args.size()) {
        used = 2;
        return args[i + 1];
    }
    if (arg.rfind("--script=", 0) == 0) return arg.substr(9);
    if (arg.size() > 2 && arg.rfind("-T", 0) == 0 && !IsSectionAddressOption(arg)) return arg.substr(2);
    return std::nullopt;
}

// The folders that the linker options add to the search path (-L DIR, -LDIR, --library-path=DIR).
std::vector<std::string> SearchFolders(const std::vector<std::string>& args) {
    std::vector<std::string> folders;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The increment in the branch below consumes the folder, so that it is not examined as an
        // option itself.
        if ((arg == "-L" || arg == "--library-path") && i + 1 < args.size())
            folders.push_back(args[++i]);
        else if (arg.rfind("--library-path=", 0) == 0)
            folders.push_back(arg.substr(15));
        else if (arg.size() > 2 && arg.rfind("-L", 0) == 0)
            folders.push_back(arg.substr(2));
    }
    return folders;
}

// The error_code form makes a path that cannot be examined count as no file instead of throwing.
bool IsFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(PathFromUtf8(path), ec);
}

// An empty folder stays empty; a separator alone would turn a relative name into one at the root.
std::string WithSeparator(std::string folder, char sep) {
    if (!folder.empty() && folder.back() != sep && folder.back() != '/') folder += sep;
    return folder;
}

}  // namespace

// The last of the two options wins, as it does in GCC. PutFunctionFirst depends on the option:
// without it, the object has no .text.<function> section for the inserted line to match.
bool GivesFunctionsSections(std::string_view compilerOptions) {
    bool gives = false;
    for (const std::string& arg : SplitWindowsCommandLine(compilerOptions)) {
        if (arg == "-ffunction-sections") gives = true;
        if (arg == "-fno-function-sections") gives = false;
    }
    return gives;
}

std::optional<std::string> LinkerScriptOption(const std::vector<std::string>& args) {
    std::optional<std::string> script;
    // A later script replaces an earlier one. For "-T a.ld --script=b.ld" the first step is 2
    // arguments, so "a.ld" is not examined itself, and the result is "b.ld".
    for (std::size_t i = 0, used = 1; i < args.size(); i += used)
        if (auto named = ScriptAt(args, i, used)) script = std::move(named);
    return script;
}

// An absolute name is taken or refused as it stands. Otherwise the first file that exists wins: in
// the build folder, then in linkerScriptFolder, then in the -L folders in their order. A relative
// -L folder counts from the build folder, which is also the folder Link passes to the runner.
std::string FindLinkerScript(const DirectBuild& b, const std::string& name) {
    const std::string buildFolder = BuildFolderOf(b.inputs.compilerFolder, b.sep);
    if (PathFromUtf8(name).is_absolute()) return IsFile(name) ? name : "";
    std::vector<std::string> candidates{buildFolder + name};
    if (!b.linkerScriptFolder.empty()) candidates.push_back(WithSeparator(b.linkerScriptFolder, b.sep) + name);
    for (const std::string& folder : SearchFolders(SplitWindowsCommandLine(b.inputs.linkerOptions))) {
        const std::string within = WithSeparator(folder, b.sep) + name;
        candidates.push_back(PathFromUtf8(folder).is_absolute() ? within : buildFolder + within);
    }
    for (const std::string& candidate : candidates)
        if (IsFile(candidate)) return candidate;
    return "";
}

std::optional<std::string> PutFunctionFirst(std::string_view script, std::string_view function) {
    // Comments blanked out, so that nothing in them is taken for a statement; the places
    // stay those of the script.
    std::string text(script);
    // A comment that is not closed is blanked to the end of the text. Each character is replaced
    // by one blank, so an offset found in `text` is valid in `script`.
    for (std::size_t open = text.find("/*"); open != std::string::npos; open = text.find("/*", open)) {
        const std::size_t close = text.find("*/", open + 2);
        const std::size_t end = close == std::string::npos ? text.size() : close + 2;
        for (std::size_t i = open; i < end; ++i)
            if (text[i] != '\n') text[i] = ' ';
        open = end;
    }
    // ".text [address] : [options] {": the output section, not an input pattern such as
    // "*(.text .text.*)".
    static const std::regex kTextSection(R"((^|[\s;}])\.text(\s+[^:;{}]*)?:[^:;{}]*\{)");
    std::smatch match;
    if (!std::regex_search(text, match, kTextSection)) return std::nullopt;
    std::string result(script);
    // The match ends with the opening brace, so this is the place just behind it. In "SECTIONS {
    // .text : {" the match starts at 10, with the blank before .text, and is 10 long, which gives
    // 20.
    const std::size_t brace = static_cast<std::size_t>(match.position(0) + match.length(0));
    // KEEP holds the section against --gc-sections. ld gives an input section to the first pattern
    // that matches it, so the script's own patterns further down do not take it again.
    result.insert(brace, "\n    KEEP(*(.text." + std::string(function) + "))  /* the block's function first */");
    return result;
}

std::vector<std::string> BlockLinkArguments(const DirectBuild& b, const LinkLibraries& libraries,
                                            const std::string& function, const std::string& script,
                                            const std::string& output) {
    // The program is named relative to the build folder. With --gc-sections the entry symbol is a
    // root: the function and what it refers to stay, while sections that no root reaches are
    // dropped.
    std::vector<std::string> argv{std::string("bin") + b.sep + "arm-none-eabi-ld", "--gc-sections",
                                  "--entry=" + function};
    if (!b.linkerScriptFolder.empty()) argv.insert(argv.end(), {"-L", b.linkerScriptFolder});
    argv.push_back("--emit-relocs");
    const std::vector<std::string> options = SplitWindowsCommandLine(b.inputs.linkerOptions);
    for (std::size_t i = 0, used = 1; i < options.size(); i += used) {
        // The generated script takes the place of the user's, in the two-argument form whatever
        // form was used; the other options keep their order.
        if (ScriptAt(options, i, used)) {
            argv.insert(argv.end(), {"-T", script});
        } else {
            used = 1;
            argv.push_back(options[i]);
        }
    }
    // No -o is added here: the output name stands directly behind the last linker option, so the
    // options must end with -o or ld takes the name for an input. The libraries follow the object
    // because ld searches archives in the order given, for symbols still undefined.
    argv.insert(argv.end(), {output, b.inputs.sourceFolder + b.inputs.sourceName + ".o"});
    const std::vector<std::string> libraryArgs = LibraryArguments(libraries);
    argv.insert(argv.end(), libraryArgs.begin(), libraryArgs.end());
    return argv;
}

BlockLinks::BlockLinks(DirectBuild build, LinkLibraries libraries, ProgramRunner& runner,
                       std::function<bool()> interrupted)
    : build_(std::move(build)),
      libraries_(std::move(libraries)),
      runner_(runner),
      interrupted_(std::move(interrupted)) {}

// Fills script_ without a lock, so it must not be called from the worker threads in Prepare. A
// failed read leaves script_ unset, and the next call tries again.
Expected<std::string> BlockLinks::WriteScript(const std::string& function, const std::string& file) {
    const std::optional<std::string> named = LinkerScriptOption(SplitWindowsCommandLine(build_.inputs.linkerOptions));
    if (!named) return Error{"the linker options name no linker script (-T)"};
    if (!script_) {
        const std::string path = FindLinkerScript(build_, *named);
        FileBytes bytes;
        if (path.empty() || ReadWholeFile(path, bytes, 1 << 20) != ReadStatus::Ok)
            return Error{"cannot read the linker script " + *named};
        script_ = std::string(bytes.View());
    }
    const std::optional<std::string> script = PutFunctionFirst(*script_, function);
    if (!script) return Error{"the linker script " + *named + " has no .text output section to put it first in"};
    const ReplaceResult written = ReplaceFileContents(file, *script);
    if (written.status != ReplaceResult::Status::Replaced) return Error{"cannot write " + file + ": " + written.reason};
    return file;
}

// The folder is made on first need. A failure is not remembered, so a later call tries again;
// `failed` is written in that case alone.
bool BlockLinks::MadeFolder(LinkedBlock& failed) {
    if (folder_) return true;
    Expected<std::unique_ptr<ScratchFolder>> made = ScratchFolder::Create("join");
    if (!made) {
        failed.problem = made.Error().message;
        return false;
    }
    folder_ = std::move(*made);
    return true;
}

void BlockLinks::Prepare(const std::vector<std::string>& functions) {
    if (functions.size() < 2 || !runner_.RunsConcurrently()) return;  // nothing to gain
    LinkedBlock failed;
    if (!MadeFolder(failed)) return;  // each LinkAlone says so then
    // The scripts are written first, one after the other (the linker script is read once);
    // then the links run side by side.
    std::vector<LinkedBlock> results(functions.size());
    // An empty script marks a function whose script could not be written: the workers skip it, and
    // its entry in `results` keeps the problem.
    std::vector<std::pair<std::string, std::string>> planned(functions.size());  // script, stem
    for (std::size_t i = 0; i < functions.size(); ++i) {
        // Numbers are drawn before the threads start, so links_ needs no lock and no two links
        // share a file name.
        planned[i].second = Stem(++links_);
        const Expected<std::string> script = WriteScript(functions[i], planned[i].second + ".ld");
        if (script)
            planned[i].first = *script;
        else
            results[i].problem = script.Error().message;
    }
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // The atomic counter gives each index to one worker, so no two threads write the same
        // element; `results` has its full size beforehand and does not move.
        for (std::size_t i; (i = next++) < functions.size();) {
            if (interrupted_ && interrupted_()) return;
            if (!planned[i].first.empty()) results[i] = Link(functions[i], planned[i].first, planned[i].second);
        }
    };
    // hardware_concurrency may return 0, which max turns into 1. The calling thread is one of the
    // workers: 8 functions on 4 hardware threads make 4 workers, 3 of them new threads.
    const std::size_t workers =
        std::min<std::size_t>(functions.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (std::size_t w = 1; w < workers; ++w) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    // Nothing is stored after an interruption, since functions not reached have neither an image
    // nor a problem in `results`.
    if (interrupted_ && interrupted_()) return;  // LinkAlone throws
    // emplace keeps an entry that is already there, so for a repeated name the first result stays.
    for (std::size_t i = 0; i < functions.size(); ++i) prepared_.emplace(functions[i], std::move(results[i]));
}

LinkedBlock BlockLinks::LinkAlone(const std::string& function) {
    if (interrupted_ && interrupted_()) throw BuildInterrupted{};
    if (const auto it = prepared_.find(function); it != prepared_.end()) {
        LinkedBlock block = std::move(it->second);
        // A prepared result is handed out once; asking for the same function again links it anew.
        prepared_.erase(it);
        return block;
    }
    LinkedBlock block;
    if (!MadeFolder(block)) return block;
    const std::string stem = Stem(++links_);
    const Expected<std::string> script = WriteScript(function, stem + ".ld");
    if (!script) {
        block.problem = script.Error().message;
        return block;
    }
    block = Link(function, *script, stem);
    // Asked again after the link, so that a linker stopped by the interruption is not passed on as
    // an ordinary problem.
    if (interrupted_ && interrupted_()) throw BuildInterrupted{};
    return block;
}

// Numbered files: the names are the scratch folder's own, whatever the function's.
std::string BlockLinks::Stem(int number) const { return folder_->Folder() + "block" + std::to_string(number); }

// Runs on several threads at once, so it must change no member; the stem keeps the files of one
// link apart from those of the others.
LinkedBlock BlockLinks::Link(const std::string& function, const std::string& script, const std::string& stem) const {
    LinkedBlock block;
    const std::vector<std::string> argv = BlockLinkArguments(build_, libraries_, function, script, stem + ".elf");
    std::string out, err;
    const ProgramRun run =
        runner_.RunCollected(argv, BuildFolderOf(build_.inputs.compilerFolder, build_.sep), out, err);
    if (!run.started) {
        block.problem = "cannot start " + argv.front() + ": " + run.error;
        return block;
    }
    if (run.exitCode != 0) {
        // Just the first line of the error output is quoted; without a line end, find gives npos
        // and the whole text is taken.
        const std::string first = err.substr(0, err.find('\n'));
        block.problem =
            "the linker ended with status " + std::to_string(run.exitCode) + (first.empty() ? "" : ": " + first);
        return block;
    }
    ElfExpected<ElfImage> image = ElfImage::Load(stem + ".elf");
    if (!image) {
        block.problem = image.Error().message;
        return block;
    }
    block.image = std::move(*image);
    return block;
}

}  // namespace tarnwick
