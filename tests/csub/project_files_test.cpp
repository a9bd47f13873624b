// What tarnwick new writes, as texts: the program with its block, the build's arguments,
// the editor's files, and gcc's list of include folders read.
#include <gtest/gtest.h>

#include "csub/bas_blocks.h"
#include "csub/editor_files.h"
#include "csub/new_project.h"

namespace tarnwick {
namespace {

// Runs for each board, since the header included by the source depends on the board while the
// block and its parameter types must not.
TEST(NewProjectTexts, TheProgramCarriesABlockThatOnlyReturns) {
    for (const Board& board : AllBoards()) {
        const NewProject project{board, "blink", "blink"};
        const std::string program = NewProjectProgram(project);
        const std::vector<CsubBlock> blocks = ParseCsubBlocks(program);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].name, "blink");
        // The Thumb instruction bx lr is the halfword 0x4770, here twice to fill a 32-bit word.
        EXPECT_EQ(blocks[0].words, (std::vector<std::uint32_t>{0, 0x47704770}));  // offset 0, bx lr
        // These two types must match main's two long long pointers in the source checked below;
        // change one and the other has to follow.
        EXPECT_EQ(blocks[0].callFormatTypes, "INTEGER, INTEGER");
        // File name and CSUB name are both blink here, so the command carries no --name.
        EXPECT_NE(program.find("' Build the CSUB into this program: tarnwick merge blink.c --into blink.bas\r\n"),
                  std::string::npos);
        // CR LF throughout, as the board's files have it.
        for (std::size_t at = program.find('\n'); at != std::string::npos; at = program.find('\n', at + 1))
            EXPECT_EQ(program[at - 1], '\r');
        // Unlike the program, the C source ends its lines with LF alone: the search text has the
        // newline right after the closing quote, and a CR between them would make it fail.
        const std::string source = NewProjectSource(project);
        EXPECT_NE(source.find("#include \"" + BoardHeaderName(board) + "\"\n"), std::string::npos);
        EXPECT_NE(source.find("void main(long long *times, long long *total)"), std::string::npos);
    }
    EXPECT_EQ(BoardHeaderName(BoardById(BoardId::Cmm2)), "cmm2.h");
    EXPECT_EQ(BoardHeaderName(BoardById(BoardId::PicoMiteRp2350)), "picomite.h");
}

TEST(NewProjectTexts, ACsubNameOfItsOwnGoesIntoTheBuild) {
    const NewProject project{BoardById(BoardId::PicoMite), "mon projet", "BLINK"};
    // As a list, each argument stands alone and a name with a blank needs no quotes. The same
    // command in the program's comment is one line of text, so there the file names must be
    // quoted.
    EXPECT_EQ(ProjectBuildArguments(project),
              (std::vector<std::string>{"merge", "mon projet.c", "--name", "BLINK", "--into", "mon projet.bas"}));
    EXPECT_NE(NewProjectProgram(project).find("tarnwick merge \"mon projet.c\" --name BLINK --into \"mon projet.bas\""),
              std::string::npos);
    // An empty result means the name can be used. Blanks and letters outside ASCII pass, while a
    // double quote or a tab is refused.
    EXPECT_EQ(ProjectNameProblem("mon projet é"), "");
    EXPECT_NE(ProjectNameProblem("a\"b"), "");
    EXPECT_NE(ProjectNameProblem("a\tb"), "");
}

TEST(EditorFiles, GccsIncludeFoldersAreReadFromItsVerboseList) {
    // Only the lines between the "<...>" heading and "End of search list." count, so /x before
    // them and /not/this after them must not appear in the result.
    const std::string said =
        "ignoring nonexistent directory \"/x\"\n"
        "#include \"...\" search starts here:\n"
        "#include <...> search starts here:\n"
        " /usr/lib/gcc/arm-none-eabi/12.2.1/include\n"
        " /usr/lib/gcc/arm-none-eabi/12.2.1/include-fixed\r\n"
        " /opt/my arm/include\n"
        "End of search list.\n"
        " /not/this\n";
    // The leading blank and the stray CR are cut off, but the blank inside "/opt/my arm/include"
    // belongs to the path.
    EXPECT_EQ(SystemIncludeFolders(said),
              (std::vector<std::string>{"/usr/lib/gcc/arm-none-eabi/12.2.1/include",
                                        "/usr/lib/gcc/arm-none-eabi/12.2.1/include-fixed", "/opt/my arm/include"}));
    // Output without the list, such as an error from gcc, gives no folders rather than an
    // exception.
    EXPECT_TRUE(SystemIncludeFolders("gcc: error: unrecognized option\n").empty());
}

TEST(EditorFiles, TheSystemFoldersGoBeforeTheSource) {
    // The flags are inserted just before the argument equal to the source path, which is therefore
    // passed twice: once by itself and once within the command. Its quotes also check the JSON
    // escaping.
    const std::string json = CompileCommandsJson(
        "/usr/", "/p/a \"b\".c", {"/usr/bin/arm-none-eabi-gcc", "-c", "-I.", "/p/a \"b\".c", "-o", "/p/a.o"}, {"/inc"});
    EXPECT_NE(
        json.find(
            "\"-I.\",\n      \"-ffreestanding\",\n      \"-isystem\",\n      \"/inc\",\n      \"/p/a \\\"b\\\".c\""),
        std::string::npos)
        << json;
    EXPECT_NE(json.find("\"directory\": \"/usr/\""), std::string::npos) << json;
}

}  // namespace
}  // namespace tarnwick
