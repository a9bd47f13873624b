/*
 * Composes the compile and link command lines as single strings for the batch file, derives the
 * folder they run in, and splits option text into separate arguments for builds that start the
 * programs directly. The composed lines name the tools relative to that folder, so they work only
 * with BuildFolderOf's result as the working folder.
 */
#include "toolchain/command_lines.h"

namespace tarnwick {

std::string ComposeCompileLine(const BuildInputs& in, char sep) {
    const std::string stem = in.sourceFolder + in.sourceName;
    return std::string("bin") + sep + "arm-none-eabi-gcc " + in.compilerOptions + " \"" + stem + ".c\" -o \"" + stem +
           ".o\"";
}

// The ELF path gets no -o of its own, so the linker options have to end with one; otherwise ld
// would read that path as an input.
std::string ComposeLinkLine(const BuildInputs& in, char sep) {
    const std::string stem = in.sourceFolder + in.sourceName;
    std::string search;
    if (!in.linkerScriptFolder.empty()) {
        // A backslash before the closing quote would escape it for the linker's argument
        // parser, so the folder goes without its trailing separator.
        std::string folder = in.linkerScriptFolder;
        while (folder.size() > 1 && folder.back() == sep) folder.pop_back();
        search = "-L \"" + folder + "\" ";
    }
    // The relocations stay in the ELF file: they are what tells the conversion every
    // reference the linker resolved (what main reaches, pointer tables, the GOT).
    return std::string("bin") + sep + "arm-none-eabi-ld --emit-relocs " + search + in.linkerOptions + " \"" + stem +
           ".elf\" \"" + stem + ".o\"";
}

std::string BuildFolderOf(std::string_view compilerFolder, char sep) {
    std::string folder(compilerFolder);
    // "C:\gcc\bin\" is cut to "C:\gcc\bin", then to "C:\gcc", and gets its separator back. Without
    // the trailing separator the same folder would give "C:\", one level too high.
    for (int cut = 0; cut < 2; ++cut) {
        const auto pos = folder.rfind(sep);
        if (pos != std::string::npos) folder.resize(pos);
    }
    return folder + sep;
}

std::vector<std::string> SplitWindowsCommandLine(std::string_view line) {
    std::vector<std::string> args;
    std::size_t i = 0;
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (true) {
        while (i < line.size() && isSpace(line[i])) ++i;
        if (i >= line.size()) break;
        std::string arg;
        bool quoted = false;
        // White space ends an argument only outside quotes; a quote left open takes in the rest of
        // the line.
        while (i < line.size() && (quoted || !isSpace(line[i]))) {
            if (line[i] == '\\') {
                std::size_t slashes = 0;
                while (i < line.size() && line[i] == '\\') ++slashes, ++i;
                if (i < line.size() && line[i] == '"') {
                    // In a\\"b c" the two backslashes give one, and the quote stays unread for the
                    // next turn, which opens a group: the argument is a\b c. With an odd count the
                    // quote is used up here as a literal.
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        arg.push_back('"');
                        ++i;
                    }
                } else {
                    arg.append(slashes, '\\');
                }
            } else if (line[i] == '"') {
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    // The group stays open after a doubled quote.
                    arg.push_back('"');
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg.push_back(line[i++]);
            }
        }
        // Pushed even when empty, so that "" on the line counts as an argument.
        args.push_back(std::move(arg));
    }
    return args;
}

}  // namespace tarnwick
