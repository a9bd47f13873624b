#include "toolchain/build_script.h"

#include <fstream>

#include "common/text.h"

namespace tarnwick {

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
    BuildInputs escaped{EscapeForBatch(in.compilerFolder), EscapeForBatch(in.compilerOptions),
                        EscapeForBatch(in.linkerOptions), EscapeForBatch(in.sourceFolder),
                        EscapeForBatch(in.sourceName)};
    const std::string lines[] = {
        "@ECHO OFF",
        "",
        Latin1FromUtf8(ComposeCompileLine(escaped, sep)),
        "",
        std::string("IF ERRORLEVEL 1 (ECHO \"") + kCompileErrorBanner + "\") else (Goto GLink)",
        "pause",
        "exit",
        ":GLink",
        std::string("ECHO \"") + kCompileDoneBanner + "\"",
        "",
        Latin1FromUtf8(ComposeLinkLine(escaped, sep)),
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
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

BuildScriptPlace WriteBuildScript(const BuildInputs& in, char sep) {
    BuildScriptPlace place{BuildFolderOf(in.compilerFolder, sep), kBatchName};
    std::ofstream out(PathFromUtf8(place.Path()), std::ios::binary | std::ios::trunc);
    if (out.is_open()) out << BuildScriptText(in, sep);
    return place;
}

}  // namespace tarnwick
