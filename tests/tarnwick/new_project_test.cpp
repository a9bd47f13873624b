// tarnwick new and tarnwick examples, as a user starts: a project made in an empty folder
// and built into its program with the real GNU Arm toolchain on every board, its
// compile_commands.json read by Debian's clangd, its build task's problem matcher applied
// to what a failed build prints; and the folders and names it must refuse.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/json_text.h"
#include "support.h"

namespace tarnwick::test {
namespace {

struct BoardCase {
    const char* board;
    const char* header;
};

const BoardCase kBoards[] = {{"cmm2", "cmm2.h"}, {"picomite", "picomite.h"}, {"picomite-rp2350", "picomite.h"}};

// `new`, then the build the project names, in the project's folder.
TEST(NewProject, MadeAndBuiltIntoItsProgramOnEveryBoard) {
    for (const BoardCase& c : kBoards) {
        SCOPED_TRACE(c.board);
        TempFolder dir("new");
        const CliRun made = RunTarnwick(dir.Path(), {"new", "blink", "--board", c.board});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        const fs::path project = dir.Path() / "blink";
        EXPECT_NE(made.out.find("tarnwick merge blink.c --into blink.bas"), std::string::npos) << made.out;
        EXPECT_NE(ReadFile(project / "blink.c").find(std::string("#include \"") + c.header + "\""), std::string::npos);
        EXPECT_EQ(ReadFile(project / "TarnwickBoard.txt"), std::string(c.board) + "\n");
        // The project holds the board's header only where the build's include path does
        // not find it, and says so; the build below finds it either way.
        EXPECT_EQ(made.out.find(c.header) != std::string::npos, fs::exists(project / c.header)) << made.out;
        const std::string before = ReadFile(project / "blink.bas");
        EXPECT_NE(before.find("blink 3, total\r\n"), std::string::npos) << before;
        EXPECT_NE(before.find("\r\nCSUB blink INTEGER, INTEGER\r\n    00000000\r\n    47704770\r\nEND CSUB\r\n"),
                  std::string::npos)
            << before;

        const CliRun built = RunTarnwick(project, {"merge", "blink.c", "--into", "blink.bas"});
        ASSERT_EQ(built.exitCode, 0) << built.err;
        EXPECT_NE(built.out.find("replaced CSUB blink"), std::string::npos) << built.out;
        const std::string after = ReadFile(project / "blink.bas");
        // The program's own lines stay; the block now holds the built words.
        EXPECT_EQ(after.substr(0, after.find("CSUB blink")), before.substr(0, before.find("CSUB blink")));
        EXPECT_EQ(after.find("47704770\r\nEND CSUB"), std::string::npos) << after;
        EXPECT_NE(after.find("CSUB blink INTEGER, INTEGER\r\n"), std::string::npos) << after;
    }
}

// clangd with the generated compile_commands.json resolves the firmware's names (from the
// board's header) and the ARM C library's headers.
TEST(NewProject, ClangdResolvesTheFirmwareAndTheCLibrary) {
    for (const BoardCase& c : kBoards) {
        SCOPED_TRACE(c.board);
        TempFolder dir("new-clangd");
        ASSERT_EQ(RunTarnwick(dir.Path(), {"new", "blink", "--board", c.board}).exitCode, 0);
        const fs::path project = dir.Path() / "blink";
        const std::string source = ReadFile(project / "blink.c");
        // The C library's headers, as a user's source takes them.
        WriteFile(project / "blink.c",
                  "#include <string.h>\n#include <stdint.h>\n" + source +
                      "\nuint32_t length(const char *s) { char b[8]; memset(b, 0, sizeof b); return strlen(s); }\n");
        const CliRun check = RunProgram(project, {"clangd", "--check=blink.c"});
        const std::string said = check.out + check.err;
        EXPECT_EQ(check.exitCode, 0) << said;
        for (const char* fault : {"unknown type name", "use of undeclared identifier", "file not found",
                                  "implicit declaration", "Unknown argument"})
            EXPECT_EQ(said.find(fault), std::string::npos) << fault << "\n" << said;
        // It did read the command, not a guess from the file alone.
        EXPECT_NE(said.find("compile_commands.json"), std::string::npos) << said;
    }
}

// The build task's problem matcher, read from the project's tasks.json, run over what a
// build printed: for each line it matches, the file's name, line, column, severity and
// message, one line each. The task must be the merge into the program.
CliRun MatchedLines(const fs::path& project, const std::string& printed) {
    const std::string script =
        "import re\n"
        "task = [t for t in d['tasks'] if t.get('group', {}).get('kind') == 'build'][0]\n"
        "assert task['args'] == ['merge', 'blink.c', '--into', 'blink.bas'], task['args']\n"
        "p = task['problemMatcher']['pattern']\n"
        "r = re.compile(p['regexp'])\n"
        "for line in " +
        JsonString(printed) +
        ".splitlines():\n"
        "    m = r.match(line)\n"
        "    if m: print(os.path.basename(m.group(p['file'])), m.group(p['line']), m.group(p['column']), "
        "m.group(p['severity']), m.group(p['message']))\n";
    return ParsedJson(project, ReadFile(project / ".vscode" / "tasks.json"), script);
}

// The build task's problem matcher, from tasks.json, on what a failed build prints: gcc's
// FILE:LINE:COL: error line is placed in the source.
TEST(NewProject, ProblemMatcherPlacesACompileError) {
    TempFolder dir("new-matcher");
    ASSERT_EQ(RunTarnwick(dir.Path(), {"new", "blink", "--board", "picomite"}).exitCode, 0);
    const fs::path project = dir.Path() / "blink";
    WriteFile(project / "blink.c", ReadFile(project / "blink.c") + "\nvoid broken(void) { undefined_thing = 1; }\n");
    const CliRun build = RunTarnwick(project, {"merge", "blink.c", "--into", "blink.bas"});
    ASSERT_EQ(build.exitCode, 1) << build.err;
    const CliRun matched = MatchedLines(project, build.err);
    ASSERT_EQ(matched.exitCode, 0) << matched.err;
    const std::string sourceLines = ReadFile(project / "blink.c");
    const int brokenLine = static_cast<int>(std::count(sourceLines.begin(), sourceLines.end(), '\n'));
    EXPECT_NE(matched.out.find("blink.c " + std::to_string(brokenLine) + " 21 error 'undefined_thing' undeclared"),
              std::string::npos)
        << matched.out << "\n"
        << build.err;

    // One of our own refusals, about a place in the source: a writable variable main uses.
    WriteFile(project / "blink.c", "int counter;\nvoid main(long long *a)\n{\n    counter++;\n    *a = counter;\n}\n");
    const CliRun refused = RunTarnwick(project, {"merge", "blink.c", "--into", "blink.bas"});
    ASSERT_EQ(refused.exitCode, 1) << refused.err;
    const CliRun placed = MatchedLines(project, refused.err);
    ASSERT_EQ(placed.exitCode, 0) << placed.err;
    // The matched line that names the variable: placed in blink.c, as an error.
    const std::size_t at = placed.out.find("counter");
    ASSERT_NE(at, std::string::npos) << placed.out << "\n" << refused.err;
    const std::string line = placed.out.substr(placed.out.rfind('\n', at) + 1);
    EXPECT_EQ(line.rfind("blink.c ", 0), 0u) << line;
    EXPECT_NE(line.find(" error "), std::string::npos) << line;
}

// A project is only made where nothing is lost: each row, the folder as it was before.
TEST(NewProject, RefusesWhatItCannotMakeAndTouchesNothing) {
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> files;  // there before ("name/": a folder)
        std::vector<std::string> args;
        int exitCode;
        std::string errFragment;
    };
    const std::vector<Case> cases = {
        {"a folder with a file",
         {{"blink/notes.txt", "mine\n"}},
         {"new", "blink"},
         1,
         "blink is there and not empty: tarnwick new makes a project in a new folder; give another name (nothing was "
         "changed)"},
        {"a file of that name", {{"blink", "mine\n"}}, {"new", "blink"}, 1, "blink is a file, not a folder"},
        {"a name MMBasic cannot load",
         {},
         {"new", "my-blink"},
         2,
         "the project's name gives the CSUB name: \"my-blink\" cannot be a CSUB name: MMBasic takes 1 to 32 "
         "characters, a letter or \"_\" first"},
        {"a bad --name", {}, {"new", "blink", "--name", "9lives"}, 2, "--name: \"9lives\" cannot be a CSUB name"},
        {"a quote in the name", {}, {"new", "say\"hi", "--name", "SAY"}, 2, "cannot hold a double quote"},
        {"a line break in the name", {}, {"new", "a\nb", "--name", "AB"}, 2, "cannot hold a line break"},
        {"a board that is none", {}, {"new", "blink", "--board", "pico"}, 2, "no board named \"pico\""},
        {"no name", {}, {"new"}, 2, "NAME is required"},
        // "." is the folder itself: a project is made there only when it is empty.
        {"the folder itself", {{"x.txt", "mine\n"}}, {"new", ".", "--name", "X"}, 1, "is there and not empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempFolder dir("new-refused");
        for (const auto& [name, bytes] : c.files) {
            fs::create_directories((dir.Path() / name).parent_path());
            WriteFile(dir.Path() / name, bytes);
        }
        const auto before = SnapshotFiles(dir.Path());
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& e : fs::recursive_directory_iterator(dir.Path())) ++entries;
        const CliRun run = RunTarnwick(dir.Path(), c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.errFragment), std::string::npos) << run.err;
        EXPECT_EQ(SnapshotFiles(dir.Path()), before);
        std::size_t after = 0;
        for ([[maybe_unused]] const auto& e : fs::recursive_directory_iterator(dir.Path())) ++after;
        EXPECT_EQ(after, entries) << "a folder was made";
    }
}

// Names a user may well give: a space and a non-ASCII letter in the folder's name, with a
// CSUB name of its own, a folder a few levels down, and an empty folder that is there.
TEST(NewProject, NamesWithSpacesAndLettersOfOtherLanguagesBuild) {
    TempFolder dir("new-names");
    fs::create_directories(dir.Path() / "empty");
    const struct {
        std::string folder, name, file;
    } cases[] = {{"mon clignotant é", "BLINK", "mon clignotant é"}, {"a/b/fade", "", "fade"}, {"empty", "", "empty"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        std::vector<std::string> args = {"new", c.folder, "--board", "picomite"};
        if (!c.name.empty()) args.insert(args.end(), {"--name", c.name});
        const CliRun made = RunTarnwick(dir.Path(), args);
        ASSERT_EQ(made.exitCode, 0) << made.err;
        const fs::path project = dir.Path() / c.folder;
        std::vector<std::string> build = {"merge", c.file + ".c"};
        if (!c.name.empty()) build.insert(build.end(), {"--name", c.name});
        build.insert(build.end(), {"--into", c.file + ".bas"});
        // The program names the build as the project was made.
        const std::string program = ReadFile(project / (c.file + ".bas"));
        EXPECT_NE(program.find(c.name.empty() ? "tarnwick merge " + c.file + ".c --into" : "--name " + c.name),
                  std::string::npos)
            << program;
        const CliRun built = RunTarnwick(project, build);
        EXPECT_EQ(built.exitCode, 0) << built.err;
    }
}

// tarnwick examples copies every installed example, and never over a file that is there.
TEST(Examples, CopiedWithoutReplacingAFile) {
    TempFolder dir("examples");
    const CliRun first = RunTarnwick(dir.Path(), {"examples"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const fs::path copy = dir.Path() / "tarnwick-examples";
    // The build tree holds them where an installed tarnwick has them.
    const fs::path source = fs::path(TARNWICK_BINARY_DIR) / "share" / "doc" / "tarnwick" / "examples";
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(source)) {
        if (!e.is_regular_file()) continue;
        ++files;
        EXPECT_EQ(ReadFile(copy / fs::relative(e.path(), source)), ReadFile(e.path())) << e.path();
    }
    EXPECT_NE(first.out.find("Copied " + std::to_string(files) + " example files"), std::string::npos) << first.out;

    // A user's change stays; a file taken away comes back.
    WriteFile(copy / "add.c", "mine\n");
    fs::remove(copy / "picomite" / "hello.c");
    const CliRun again = RunTarnwick(dir.Path(), {"examples", "tarnwick-examples"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(ReadFile(copy / "add.c"), "mine\n");
    EXPECT_EQ(ReadFile(copy / "picomite" / "hello.c"), ReadFile(source / "picomite" / "hello.c"));
    EXPECT_NE(again.out.find("Copied 1 example file "), std::string::npos) << again.out;
    EXPECT_NE(again.err.find("kept "), std::string::npos) << again.err;

    // A copied example builds where it was copied to.
    const CliRun built = RunTarnwick(copy / "picomite", {"merge", "hello.c", "--board", "picomite"});
    EXPECT_EQ(built.exitCode, 0) << built.err;

    WriteFile(dir.Path() / "file", "x");
    const CliRun onFile = RunTarnwick(dir.Path(), {"examples", "file"});
    EXPECT_EQ(onFile.exitCode, 1);
    EXPECT_NE(onFile.err.find("file is a file, not a folder"), std::string::npos) << onFile.err;
}

}  // namespace
}  // namespace tarnwick::test
