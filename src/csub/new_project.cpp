/*
 * Builds the texts a new CSUB project starts with, as strings; nothing here writes a file. The C
 * source and the BASIC program both quote the build command, which TypedCommand makes from
 * ProjectBuildArguments, so the comments a user reads name the same arguments as the build. Names
 * go into the texts as they are, so ProjectNameProblem has to be asked about the project's name
 * beforehand.
 */
#include "csub/new_project.h"

#include "csub/program_blocks.h"

namespace tarnwick {

// Derived from the folder's name, so the two stay in step: "cmm2" gives "cmm2.h", and any board
// other than the CMM2 gives "picomite.h".
std::string BoardHeaderName(const Board& board) { return BoardExamplesFolder(board) + ".h"; }

// Both PicoMites take one header: their call tables are the same, found through the
// vector table.
std::string BoardExamplesFolder(const Board& board) { return board.id == BoardId::Cmm2 ? "cmm2" : "picomite"; }

// The first character that is refused decides the message. An empty name has none and gets "" as
// well.
std::string ProjectNameProblem(std::string_view name) {
    for (const char c : name) {
        if (c == '"')
            return "a project's name cannot hold a double quote (\"): the board takes its file names between quotes";
        // The cast keeps bytes from 0x80 up, as in UTF-8 letters, from counting as negative and so
        // as control characters where char is signed.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return "a project's name cannot hold a line break or another control character";
    }
    return "";
}

std::vector<std::string> ProjectBuildArguments(const NewProject& project) {
    // The comparison is exact, case included: project "blink" with CSUB "Blink" gives merge
    // blink.c --name Blink --into blink.bas.
    std::vector<std::string> args{"merge", project.projectName + ".c"};
    // Without --name the CSUB is named after the source.
    if (project.csubName != project.projectName) args.insert(args.end(), {"--name", project.csubName});
    args.insert(args.end(), {"--into", project.projectName + ".bas"});
    return args;
}

namespace {

// The build's command line as a person types it: a word with a space goes in quotes.
std::string TypedCommand(const std::vector<std::string>& args) {
    std::string line = "tarnwick";
    // A quote inside a word is not escaped; this relies on names that ProjectNameProblem accepts.
    for (const std::string& a : args) line += " " + (a.find(' ') == std::string::npos ? a : "\"" + a + "\"");
    return line;
}

}  // namespace

// The sample adds to *total without clearing it, so the caller sets the start value: from 0, times
// = 3 leaves 1 + 2 + 3 = 6.
std::string NewProjectSource(const NewProject& p) {
    const std::string& name = p.csubName;
    return "/*\n"
           " * " +
           p.projectName + ".c - the CSUB " + name + " for " + p.board.title + ", called from " + p.projectName +
           ".bas:\n"
           " *\n"
           " *     " +
           name +
           " times%, total%       ' prints a line `times` times, adds 1 + 2 + ... + times to total%\n"
           " *\n"
           " * Build it into the program: " +
           TypedCommand(ProjectBuildArguments(p)) +
           "\n"
           " * Run it on the PC:          tarnwick run " +
           p.projectName +
           ".c 3 0\n"
           " * Send the program and run:  tarnwick send " +
           p.projectName +
           ".bas --run --monitor\n"
           " *\n"
           " * MMBasic passes each argument as a pointer: an INTEGER as long long *, a FLOAT as\n"
           " * double *, a STRING as unsigned char * (its length byte first). A CSUB has no C\n"
           " * library of its own: it calls the firmware's routines, which " +
           BoardHeaderName(p.board) +
           " names.\n"
           " */\n"
           "#include \"" +
           BoardHeaderName(p.board) +
           "\"\n"
           "\n"
           "void main(long long *times, long long *total)\n"
           "{\n"
           "    long long n;\n"
           "    for (n = 1; n <= *times; n++) {\n"
           "        *total += n;\n"
           "        MMPrintString(\"Hello from " +
           name +
           "\\r\\n\");\n"
           "    }\n"
           "}\n";
}

// Passes 3 and a total of 0, so the built CSUB makes it print 6; until then the placeholder leaves
// total at 0.
std::string NewProjectProgram(const NewProject& p) {
    const std::string& name = p.csubName;
    const std::string program = "' " + p.projectName + ".bas: calls the CSUB " + name + " of " + p.projectName +
                                ".c\r\n"
                                "' Build the CSUB into this program: " +
                                TypedCommand(ProjectBuildArguments(p)) +
                                "\r\n"
                                "' (it replaces the words of the block at the end; the rest stays as you write it)\r\n"
                                "DIM INTEGER total = 0\r\n" +
                                name +
                                " 3, total\r\n"
                                "PRINT \"total =\"; total\r\n"
                                "END\r\n";
    // Entry offset 0, then "bx lr" twice: a function that returns at once on every core.
    // The CSUB line declares the types: --into keeps it as it is.
    const std::string placeholder =
        "CSUB " + name + " INTEGER, INTEGER\r\n    00000000\r\n    47704770\r\nEND CSUB\r\n";
    // The program text above has no block yet, so the placeholder is added here and not written
    // over an older one.
    return PutCsubBlocksIntoProgram(program, placeholder).text;
}

}  // namespace tarnwick
