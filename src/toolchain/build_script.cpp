/*
 * Lays out the build's batch file from the fields, turns it into bytes and writes it to disk.
 * ScriptLines holds the one layout that both encoders share: BuildScriptText converts it to
 * Latin-1, while EncodedBuildScript sends each line through the caller's coding and falls back on
 * a second layout with short folder names. WriteBuildScript picks between them by whether a coding
 * was given. It has all the bytes ready before it opens a file, so a text that cannot be encoded
 * leaves an earlier batch file untouched.
 */
#include "toolchain/build_script.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "common/text.h"

namespace tarnwick {
namespace {

// The 24 lines of the batch file as text (UTF-8), without their line ends.
std::vector<std::string> ScriptLines(const BuildInputs& in, char sep) {
    // The values go in by position, so their order must match the fields of BuildInputs; two
    // swapped strings would still compile.
    const BuildInputs escaped{EscapeForBatch(in.compilerFolder), EscapeForBatch(in.compilerOptions),
                              EscapeForBatch(in.linkerOptions),  EscapeForBatch(in.sourceFolder),
                              EscapeForBatch(in.sourceName),     EscapeForBatch(in.linkerScriptFolder)};
    // IF ERRORLEVEL 1 holds for an exit code of 1 or more. A failed step then falls through to
    // pause and exit, and a good one jumps over them to its label.
    return {
        "@ECHO OFF",
        "",
        ComposeCompileLine(escaped, sep),
        "",
        std::string("IF ERRORLEVEL 1 (ECHO \"") + kCompileErrorBanner + "\") else (Goto GLink)",
        "pause",
        "exit",
        ":GLink",
        std::string("ECHO \"") + kCompileDoneBanner + "\"",
        "",
        ComposeLinkLine(escaped, sep),
        "",
        "",
        std::string("IF ERRORLEVEL 1 (ECHO \"") + kLinkErrorBanner + "\") else (goto Done)",
        "pause",
        "exit",
        ":Done",
        "",
        std::string("ECHO \"") + kLinkDoneBanner + "\"",
        "",
        "TIMEOUT  2",
        "",
        "pause",
        "",
    };
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The first character of `text` that `coding` has no bytes for, as UTF-8.
std::string FirstMissingCharacter(std::string_view text, const BatchTextCoding& coding) {
    for (const char32_t c : DecodeUtf8(text)) {
        // Each character is encoded alone, because `coding` refuses a text as a whole and does not
        // say where it failed.
        std::string one = EncodeUtf8(std::u32string_view(&c, 1));
        if (!coding.encode(one)) return one;
    }
    return "";
}

// Writes `bytes` over the file at `path`. In place, not by renaming a new file over it:
// the console window of the last build may still hold the old one open (it waits for a
// key), and Windows renames nothing over an open file.
Status WriteScript(const std::string& path, const std::string& bytes) {
    // Cleared first, so that a code left by some earlier call is not reported as the reason here.
    errno = 0;
    std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
    if (out.is_open()) {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so a disk that fills up shows in the good() below; checked
        // before the close, it could be missed.
        out.close();
        if (out.good()) return {};
    }
    return Error{path + ": " + (errno != 0 ? std::strerror(errno) : "cannot be written")};
}

}  // namespace

// Must be applied once only: a second pass would double the signs again, turning "a%b" into
// "a%%%%b".
std::string EscapeForBatch(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out.push_back(c);
        if (c == '%') out.push_back('%');
    }
    return out;
}

std::string BuildScriptText(const BuildInputs& in, char sep) {
    std::vector<std::string> lines = ScriptLines(in, sep);
    for (std::string& line : lines) line = Latin1FromUtf8(line);
    return JoinLines(lines);
}

Expected<std::string> EncodedBuildScript(const BuildInputs& in, const BatchTextCoding& coding, char sep) {
    const std::vector<std::string> lines = ScriptLines(in, sep);
    // Short forms only where the long ones cannot be written: they are harder to read in
    // the build's console window.
    BuildInputs shortened = in;
    if (coding.shortFolder) {
        // The test uses the plain folder, before any escaping. A folder that encodes keeps its
        // long form in the short layout too, and so does one without a short name.
        for (std::string* folder : {&shortened.sourceFolder, &shortened.linkerScriptFolder}) {
            if (folder->empty() || coding.encode(*folder)) continue;
            if (std::string shortForm = coding.shortFolder(*folder); !shortForm.empty()) *folder = shortForm;
        }
    }
    const std::vector<std::string> shortLines = ScriptLines(shortened, sep);
    std::string text;
    // Both layouts have the same number of lines, so index i means the same line in each. When
    // only the linker script's folder cannot be encoded, the compile line stays long and the link
    // line alone is replaced.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::optional<std::string> bytes = coding.encode(lines[i]);
        if (!bytes) bytes = coding.encode(shortLines[i]);
        if (!bytes) {
            // The character comes from the short line, since that is what still stands in the way:
            // the source's name and the options are never shortened. The line quoted at the end is
            // the long one, which the user will recognise.
            return Error{"The build's batch file cannot hold \"" + FirstMissingCharacter(shortLines[i], coding) +
                         "\": the console's code page has no such character, and the folder has no short name "
                         "that avoids it. Rename the file or folder, or move the source to a folder whose name "
                         "has no such character. The line: " +
                         lines[i]};
        }
        text += *bytes + "\r\n";
    }
    return text;
}

Expected<BuildScriptPlace> WriteBuildScript(const BuildInputs& in, const std::string& fallbackFolder,
                                            const BatchTextCoding* coding, char sep) {
    std::string bytes;
    if (coding) {
        Expected<std::string> encoded = EncodedBuildScript(in, *coding, sep);
        if (!encoded) return encoded.Error();
        bytes = std::move(*encoded);
    } else {
        bytes = BuildScriptText(in, sep);
    }
    BuildScriptPlace place;
    place.buildFolder = BuildFolderOf(in.compilerFolder, sep);
    place.scriptFolder = place.buildFolder;
    place.batchName = kBatchName;
    const Status inBuildFolder = WriteScript(place.Path(), bytes);
    if (inBuildFolder) return place;
    std::string tried = inBuildFolder.Error().message;
    if (!fallbackFolder.empty()) {
        // Only the script's folder changes; the build still runs in buildFolder. InBuildFolder()
        // turns false by this, which makes BuildCommandLine pass the full path.
        place.scriptFolder = fallbackFolder;
        const Status inFallback = WriteScript(place.Path(), bytes);
        if (inFallback) return place;
        tried += "\n" + inFallback.Error().message;
    }
    return Error{"The build's batch file could not be written:\n" + tried};
}

}  // namespace tarnwick
