// tarnwick new NAME [--board B] [--name CSUB] [--toolchain DIR]: a folder a CSUB project
// starts from. tarnwick examples [DIR]: the installed examples copied where they can be
// built (the build writes beside the source, and the installed ones are the system's).
#include <filesystem>
#include <iostream>

#include "cli/board_choice.h"
#include "cli/build_and_convert.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/toolchain_locator.h"
#include "common/paths.h"
#include "common/read_file.h"
#include "common/replace_file.h"
#include "csub/basic_limits.h"
#include "csub/editor_files.h"
#include "csub/new_project.h"
#include "platform/platform.h"
#include "settings/choice_rules.h"

namespace tarnwick::cli {
namespace {

namespace fs = std::filesystem;

struct NewOptions {
    // These are the texts as typed. An empty csubName makes the CSUB take the project's name,
    // which then has to pass the rules for a BASIC name as well.
    std::string folder, board, csubName, toolchain;
};

// The folder a project is made in, with what it held before, so that a failure halfway
// leaves it as it was: the files written are removed, and the folder too when it was made.
class ProjectFolder {
public:
    explicit ProjectFolder(fs::path path) : path_(std::move(path)) {}
    // Undoes the work unless Keep was called, so a return or an exception halfway through
    // MakeProject needs no cleanup of its own. Errors go into ec and are dropped, because a
    // destructor that throws while an exception is under way ends the program.
    ~ProjectFolder() {
        if (kept_) return;
        std::error_code ec;
        // Set when the project folder was not there before: what lies below it is new, so it goes
        // as one tree, together with the parent folders Make had to add.
        if (made_) {
            fs::remove_all(*made_, ec);
            return;
        }
        // Here the folder was there already, so it stays and the recorded files go one by one.
        // fs::remove takes a folder only when it is empty, which is why .vscode comes after the
        // files.
        for (const fs::path& file : written_) fs::remove(file, ec);
        fs::remove(path_ / ".vscode", ec);
    }
    // A copy would run the same destructor and delete the files while the other object still
    // stands for them.
    ProjectFolder(const ProjectFolder&) = delete;
    ProjectFolder& operator=(const ProjectFolder&) = delete;

    // Makes the folder (and the folders above it that are not there); throws with the
    // system's reason.
    void Make() {
        // Climbs to the topmost folder that is missing. For /work/a/b/blink with just /work
        // present, top goes from blink to /work/a/b and then to /work/a, whose parent exists;
        // removing /work/a takes back all three. Comparing top with its own parent ends the climb
        // at a root.
        fs::path top = path_;
        while (top.has_parent_path() && top.parent_path() != top && !fs::exists(top.parent_path()))
            top = top.parent_path();
        std::error_code ec;
        // Must be asked before create_directories: afterwards the folder is there in either case,
        // and a new one could not be told from one the user had.
        const bool existed = fs::is_directory(path_, ec);
        fs::create_directories(path_, ec);
        if (ec) throw std::runtime_error(Utf8FromPath(path_) + " cannot be made: " + ec.message());
        // Stays empty for a folder that existed, which sends the destructor to the list of written
        // files instead of remove_all. Write creates missing folders too but does not note them
        // here, so Make has to run first.
        if (!existed) made_ = top;
    }
    // Writes `name` (a file in the folder, or in a folder below it) whole; throws with
    // the system's reason.
    void Write(const std::string& name, const std::string& bytes) {
        const fs::path file = path_ / PathFromUtf8(name);
        std::error_code ec;
        // Needed for names such as .vscode/tasks.json. The result in ec is not looked at, since
        // without the folder the write below fails and brings its own reason.
        fs::create_directories(file.parent_path(), ec);
        const ReplaceResult result = ReplaceFileContents(Utf8FromPath(file), bytes);
        if (result.status != ReplaceResult::Status::Replaced)
            throw std::runtime_error(Utf8FromPath(file) + " cannot be written: " + result.reason);
        written_.push_back(file);
    }
    // Call it last, once nothing can fail any more; until then, leaving the scope takes the
    // project away again.
    void Keep() { kept_ = true; }

private:
    fs::path path_;
    std::optional<fs::path> made_;  // the topmost folder this made
    std::vector<fs::path> written_;
    bool kept_ = false;
};

// Whether one of the include folders of a compile command (-I, -iquote, -isystem,
// -idirafter, each relative to the build folder) other than the project's own holds `header`.
bool IncludePathHolds(const std::vector<std::string>& compile, const std::string& buildFolder,
                      const fs::path& projectFolder, const std::string& header) {
    // Understands both spellings, "-Iinc" as one word and "-I" followed by "inc". An option that
    // ends the command with no folder after it leaves `folder` empty and is passed over.
    for (std::size_t i = 0; i < compile.size(); ++i) {
        std::string folder;
        for (const char* option : {"-I", "-iquote", "-isystem", "-idirafter"}) {
            const std::string_view word = compile[i];
            if (word == option && i + 1 < compile.size())
                folder = compile[i + 1];
            else if (word.starts_with(option) && word.size() > std::string_view(option).size())
                folder = std::string(word.substr(std::string_view(option).size()));
            if (!folder.empty()) break;
        }
        if (folder.empty()) continue;
        fs::path path = PathFromUtf8(folder);
        // A relative folder counts from the build folder, not from the folder tarnwick was started
        // in.
        if (path.is_relative()) path = PathFromUtf8(buildFolder) / path;
        std::error_code ec;
        if (SamePath(path, projectFolder)) continue;
        // The form with ec does not throw: a folder that is missing or cannot be read counts as
        // not holding the header, and the search goes on.
        if (fs::is_regular_file(path / PathFromUtf8(header), ec)) return true;
    }
    return false;
}

// The program the editor's tasks start: by its name when that name on PATH is this very
// program, else by its full path.
std::string TarnwickForTasks() {
#ifdef _WIN32
    const std::string name = "tarnwick-cli";
    const std::string file = name + ".exe";
#else
    const std::string name = "tarnwick";
    const std::string& file = name;
#endif
    // The folder and the file name are joined without a separator, so ExecutableFolder has to end
    // in one.
    const std::string self = platform::ExecutableFolder() + file;
    const std::string onPath = platform::FindOnPath(name);
    // A different tarnwick may come first on PATH, and the tasks would then start that one; in
    // that case the full path is used.
    return !onPath.empty() && SamePath(PathFromUtf8(onPath), PathFromUtf8(self)) ? name : self;
}

// For the hint MakeProject prints: blink stays as it is, while my blink gets double quotes so that
// a shell takes it as one word. The tasks get their arguments as separate strings and do not need
// this.
std::string Quoted(const std::string& word) { return word.find(' ') == std::string::npos ? word : "\"" + word + "\""; }

// Works in the order check, plan, find the header, write. Whatever can be refused from the names,
// the folder, the board or the toolchain is refused before the disk is touched.
int MakeProject(const NewOptions& options) {
    // Making the path absolute and normal gives "." and ".." a real folder name. "blink/" ends in
    // an empty file name, so the parent step turns /work/blink/ into /work/blink; a root has no
    // name even then and is refused below.
    fs::path folder = fs::absolute(PathFromUtf8(options.folder)).lexically_normal();
    if (folder.filename().empty()) folder = folder.parent_path();
    const std::string projectName = Utf8FromPath(folder.filename());
    if (projectName.empty() || projectName == "." || projectName == "..")
        throw UsageError{"\"" + options.folder +
                         "\" names no new folder: give the project's name (tarnwick new blink)"};
    if (const std::string problem = ProjectNameProblem(projectName); !problem.empty()) throw UsageError{problem};
    const bool nameGiven = !options.csubName.empty();
    // The folder's name doubles as the CSUB's name, though a good folder name need not be a good
    // BASIC name. nameGiven picks the message, so that the user learns whether to change --name or
    // to add it.
    const std::string csubName = nameGiven ? options.csubName : projectName;
    if (const std::string problem = BasicNameProblem(csubName); !problem.empty())
        throw UsageError{nameGiven ? "--name: " + problem
                                   : "the project's name gives the CSUB name: " + problem + "; give one with --name"};

    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    if (fs::exists(status) && !fs::is_directory(status)) {
        std::cerr << "tarnwick: " << Utf8FromPath(folder)
                  << " is a file, not a folder: give the project another name\n";
        return kExitError;
    }
    // An empty folder is accepted and used. A folder whose content cannot be listed makes is_empty
    // return false, so it is refused like one that holds files.
    if (fs::is_directory(status) && !fs::is_empty(folder, ec)) {
        std::cerr << "tarnwick: " << Utf8FromPath(folder)
                  << " is there and not empty: tarnwick new makes a project in a new folder; give another name "
                     "(nothing was changed)\n";
        return kExitError;
    }
    const Board* board = ChosenBoard(options.board);
    if (!board) return kExitError;

    // The build's own plan, before anything is written: the toolchain must be there.
    const std::string source = Utf8FromPath((folder / PathFromUtf8(projectName + ".c")).make_preferred());
    BuildOptions build;
    build.source = source;
    build.toolchain = options.toolchain;
    build.compilerOptions = board->compilerOptions;
    const DirectBuild plan = PlanBuild(build, source);
    const std::string buildFolder = BuildFolderOf(plan.inputs.compilerFolder);
    std::vector<std::string> compile = CompileArguments(plan);
    // The first word becomes the compiler's full path, because the command is used outside the
    // build: it is run below to ask for the include folders, and it is written into
    // compile_commands.json for the editor.
    compile[0] = plan.inputs.compilerFolder + ToolchainFileName(0);

    const NewProject project{*board, projectName, csubName};
    const std::string header = BoardHeaderName(*board);
    std::string headerCopy;  // the header's bytes when the project needs a copy of its own
    std::string headerWarning;
    // A copy is made only when the build would not find the header by itself. A header that cannot
    // be found or read leads to a warning and not to a failure, since the user can still add it by
    // hand.
    if (!IncludePathHolds(compile, buildFolder, folder, header)) {
        // The headers shipped with tarnwick, else those beside the installed examples.
        const std::string examples = InstalledExamplesFolder();
        std::string shipped = ShippedFolderOf(std::string("include") + kPathSep + header);
        shipped = !shipped.empty() ? shipped + "include" + kPathSep + header
                                   : examples + BoardExamplesFolder(*board) + kPathSep + header;
        if (!fs::is_regular_file(PathFromUtf8(shipped), ec))
            headerWarning = "warning: " + header + " was not found with tarnwick's files" +
                            (examples.empty() ? "" : " (" + examples + ")") + ": put the board's header beside " +
                            projectName + ".c before the first build";
        else if (FileBytes bytes; ReadWholeFile(shipped, bytes) == ReadStatus::Ok)
            headerCopy.assign(bytes.View());
        else
            headerWarning = "warning: " + shipped + " cannot be read: " + WhyCannotRead(shipped);
    }

    // From here on a return before Keep removes what was written. The object stands outside the
    // try block, so the catch below prints its message first and the cleanup follows on return.
    ProjectFolder made(folder);
    std::vector<std::string> files;
    try {
        made.Make();
        const std::string folderText = Utf8FromPath(folder) + kPathSep;
        made.Write(projectName + ".c", NewProjectSource(project));
        files.push_back(projectName + ".c");
        if (!headerCopy.empty()) {
            made.Write(header, headerCopy);
            files.push_back(header);
        }
        made.Write(projectName + ".bas", NewProjectProgram(project));
        files.push_back(projectName + ".bas");
        // SaveBoard reports through a Status; throwing here brings its failure to the same catch,
        // message and cleanup as the other files.
        if (const Status saved = SaveBoard(*board, folderText); !saved)
            throw std::runtime_error(folderText + kBoardFileName + " cannot be written: " + saved.Error().message);
        files.push_back(kBoardFileName);
        auto runner = platform::MakeProgramRunner();
        // Runs the compiler to learn its built-in include folders. An empty answer does not stop
        // the project: the JSON is written without them and a warning follows.
        const std::vector<std::string> system = ToolchainIncludeFolders(*runner, compile, buildFolder);
        made.Write("compile_commands.json", CompileCommandsJson(buildFolder, source, compile, system));
        files.push_back("compile_commands.json");
        const std::string tarnwick = TarnwickForTasks();
        made.Write(std::string(".vscode") + kPathSep + "tasks.json",
                   VsCodeTasksJson({{"tarnwick: build " + csubName + " into " + projectName + ".bas", tarnwick,
                                     ProjectBuildArguments(project), true},
                                    {"tarnwick: send " + projectName + ".bas and run it",
                                     tarnwick,
                                     {"send", projectName + ".bas", "--run", "--monitor"},
                                     false}}));
        files.push_back(std::string(".vscode") + kPathSep + "tasks.json");
        if (system.empty())
            std::cerr << "warning: " << compile[0]
                      << " named no include folders of its own: an editor may not find the C library's headers\n";
    } catch (const std::runtime_error& e) {
        std::cerr << "tarnwick: " << e.what() << " (the project was not made)\n";
        return kExitError;
    }
    // Reached only when all the files are written. Without this call the finished project would be
    // deleted on return.
    made.Keep();
    // Held back until now so that it is not printed for a project that was then not made.
    if (!headerWarning.empty()) std::cerr << headerWarning << "\n";

    std::string list;
    for (const std::string& f : files) list += (list.empty() ? "" : ", ") + f;
    std::cout << "Made " << Utf8FromPath(folder) << kPathSep << " for " << board->title << " (" << board->name
              << "): " << list << "\n";
    std::string build_line = "tarnwick";
    for (const std::string& a : ProjectBuildArguments(project)) build_line += " " + Quoted(a);
    std::cout << "Next, in " << Quoted(projectName) << ": " << build_line << ", then tarnwick run "
              << Quoted(projectName + ".c") << " 3 0 on the PC, or tarnwick send " << Quoted(projectName + ".bas")
              << " --run --monitor to the board\n";
    return kExitOk;
}

// Copies every file below `from` to the same place below `to`, never over a file that is
// there. Returns the exit code; says what it copied and what it kept.
int CopyExamples(const std::string& given) {
    const std::string examples = InstalledExamplesFolder();
    if (examples.empty()) {
        std::cerr << "tarnwick: the installed examples were not found beside " << platform::ExecutableFolder()
                  << " (share/doc/tarnwick/examples): reinstall tarnwick, or take them from its sources\n";
        return kExitError;
    }
    const fs::path from = PathFromUtf8(examples);
    const fs::path to = fs::absolute(PathFromUtf8(given));
    std::error_code ec;
    if (fs::exists(to, ec) && !fs::is_directory(to, ec)) {
        std::cerr << "tarnwick: " << given << " is a file, not a folder: give a folder for the examples\n";
        return kExitError;
    }
    // `ec` carries the state of the whole walk: a failure to open the source folder, to step on,
    // to make a folder or to copy ends the loop and is reported once after it.
    int copied = 0, kept = 0;
    for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Folders are not copied as such; they come into being as parents of the files in them, so
        // an empty one is left out.
        if (!it->is_regular_file(ec)) continue;
        // The path below `from` is kept: from/a/b.c goes to to/a/b.c.
        const fs::path target = to / fs::relative(it->path(), from, ec);
        fs::create_directories(target.parent_path(), ec);
        if (ec) break;
        // Looks at the entry itself and does not follow a link, so a link pointing nowhere counts
        // as present and nothing is written through it.
        if (fs::exists(fs::symlink_status(target, ec))) {
            std::cerr << "kept " << Utf8FromPath(target) << ": it is there already\n";
            ++kept;
            continue;
        }
        // With copy_options::none a target that has appeared since the test above is an error, not
        // an overwrite.
        fs::copy_file(it->path(), target, fs::copy_options::none, ec);
        if (ec) break;
        ++copied;
    }
    // Files copied before the error stay. Running the command again keeps those and goes on with
    // the rest.
    if (ec) {
        std::cerr << "tarnwick: copying the examples to " << Utf8FromPath(to) << " stopped: " << ec.message() << "\n";
        return kExitError;
    }
    std::cout << "Copied " << copied << (copied == 1 ? " example file" : " example files") << " to " << Utf8FromPath(to)
              << kPathSep;
    if (kept > 0) std::cout << " (" << kept << (kept == 1 ? " file" : " files") << " there already kept)";
    std::cout << "\n";
    return kExitOk;
}

}  // namespace

void RegisterNew(CLI::App& app, int& exitCode) {
    // The parser writes into these fields after this function has returned, so they live in a
    // shared object that the callback keeps alive. exitCode is held by reference and must outlive
    // the parsing.
    auto options = std::make_shared<NewOptions>();
    CLI::App* cmd = app.add_subcommand(
        "new", "Make folder NAME a CSUB project: NAME.c, NAME.bas calling it, the board, and an editor's files");
    cmd->add_option("NAME", options->folder, "The new folder; its name names the files and the CSUB")->required();
    AddBoardOption(cmd, options->board);
    cmd->add_option("--name", options->csubName,
                    "The CSUB's name, when the folder's cannot be one (MMBasic takes a letter or \"_\" first, then "
                    "letters, digits, \"_\" or \".\", 32 at most)");
    cmd->add_option("--toolchain", options->toolchain,
                    "Folder holding arm-none-eabi-gcc and arm-none-eabi-ld (default: where arm-none-eabi-gcc is on "
                    "PATH)");
    cmd->footer(
        "The folder gets NAME.c, NAME.bas with the CSUB's block, the board's header when the build does not find it, "
        "TarnwickBoard.txt (the board), compile_commands.json (for clangd and other editors) and .vscode/tasks.json "
        "(the build as VS Code's build task, its messages placed in the source).");
    cmd->callback([options, &exitCode] { exitCode = MakeProject(*options); });

    // The text set here is the default for DIR, and capture_default_str shows it in the help.
    auto folder = std::make_shared<std::string>("tarnwick-examples");
    CLI::App* examples =
        app.add_subcommand("examples", "Copy the installed examples to a folder where they can be built");
    examples->add_option("DIR", *folder, "Where they go; a file that is there is never replaced")
        ->capture_default_str();
    examples->callback([folder, &exitCode] { exitCode = CopyExamples(*folder); });
}

}  // namespace tarnwick::cli
