#include "csub/editor_files.h"

#include <algorithm>

#include "common/json_text.h"

namespace tarnwick {
namespace {

std::string JsonArray(const std::vector<std::string>& items, const std::string& indent) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ",\n" : "\n") + indent + "  " + JsonString(items[i]);
    return out + "\n" + indent + "]";
}

}  // namespace

std::vector<std::string> SystemIncludeFolders(std::string_view said) {
    std::vector<std::string> folders;
    constexpr std::string_view kStart = "#include <...> search starts here:";
    std::size_t at = said.find(kStart);
    if (at == std::string_view::npos) return folders;
    at = said.find('\n', at);
    while (at != std::string_view::npos && at + 1 < said.size()) {
        const std::size_t begin = at + 1;
        at = said.find('\n', begin);
        std::string_view line = said.substr(begin, at == std::string_view::npos ? std::string_view::npos : at - begin);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Each folder is indented by one space; the list ends with a line that is not.
        if (line.empty() || line[0] != ' ') break;
        line.remove_prefix(1);
        // Apple's and some other gcc builds mark frameworks so; no ARM toolchain does, but
        // such a line is no folder.
        constexpr std::string_view kFramework = " (framework directory)";
        if (line.size() > kFramework.size() && line.substr(line.size() - kFramework.size()) == kFramework) continue;
        folders.emplace_back(line);
    }
    return folders;
}

std::vector<std::string> ToolchainIncludeFolders(ProgramRunner& runner, const std::vector<std::string>& compile,
                                                 const std::string& workFolder) {
    // The build's own options, preprocessing only: the list depends on them (-mcpu and
    // -mfloat-abi choose a multilib, -nostdinc drops it, -isystem adds to it).
    std::vector<std::string> argv, given;
    for (std::size_t i = 0; i < compile.size(); ++i) {
        if (compile[i] == "-o") {
            ++i;
            continue;
        }
        argv.push_back(compile[i] == "-c" ? "-E" : compile[i]);
        // Folders the command names itself are in gcc's list too: not the toolchain's own.
        for (const std::string_view option : {"-I", "-isystem", "-iquote", "-idirafter"}) {
            const std::string_view word = compile[i];
            if (word == option && i + 1 < compile.size())
                given.push_back(compile[i + 1]);
            else if (word.starts_with(option) && word.size() > option.size())
                given.emplace_back(word.substr(option.size()));
        }
    }
    argv.push_back("-v");
    std::string out, err;
    const ProgramRun run = runner.RunCollected(argv, workFolder, out, err);
    if (!run.started) return {};
    std::vector<std::string> folders;
    for (std::string& folder : SystemIncludeFolders(err))
        if (std::find(given.begin(), given.end(), folder) == given.end()) folders.push_back(std::move(folder));
    return folders;
}

std::string CompileCommandsJson(const std::string& directory, const std::string& sourceFile,
                                const std::vector<std::string>& compile, const std::vector<std::string>& system) {
    std::vector<std::string> arguments = compile;
    // Ahead of the source and what follows it, after the build's own options.
    std::size_t at = arguments.size();
    for (std::size_t i = 0; i < arguments.size(); ++i)
        if (arguments[i] == sourceFile) at = i;
    // A CSUB is freestanding code: its main is the board's entry, whatever it takes (gcc
    // is told -Wno-main; clang, hosted, would call such a main an error).
    std::vector<std::string> added{"-ffreestanding"};
    for (const std::string& folder : system) added.insert(added.end(), {"-isystem", folder});
    arguments.insert(arguments.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    return "[\n"
           "  {\n"
           "    \"directory\": " +
           JsonString(directory) +
           ",\n"
           "    \"file\": " +
           JsonString(sourceFile) +
           ",\n"
           "    \"arguments\": " +
           JsonArray(arguments, "    ") +
           "\n"
           "  }\n"
           "]\n";
}

std::string VsCodeTasksJson(const std::vector<EditorTask>& tasks) {
    std::string out = "{\n  \"version\": \"2.0.0\",\n  \"tasks\": [";
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const EditorTask& t = tasks[i];
        out += std::string(i ? "," : "") + "\n    {\n      \"label\": " + JsonString(t.label) +
               ",\n      \"type\": \"process\",\n      \"command\": " + JsonString(t.program) +
               ",\n      \"args\": " + JsonArray(t.args, "      ") +
               ",\n      \"options\": { \"cwd\": \"${workspaceFolder}\" }";
        if (t.build) {
            out +=
                ",\n      \"group\": { \"kind\": \"build\", \"isDefault\": true },\n"
                "      \"problemMatcher\": {\n"
                "        \"owner\": \"tarnwick\",\n"
                "        \"source\": \"tarnwick\",\n"
                "        \"fileLocation\": [\"autoDetect\", \"${workspaceFolder}\"],\n"
                "        \"pattern\": {\n"
                "          \"regexp\": " +
                JsonString(kProblemMatcherRegexp) +
                ",\n"
                "          \"file\": 1,\n"
                "          \"line\": 2,\n"
                "          \"column\": 3,\n"
                "          \"severity\": 4,\n"
                "          \"message\": 5\n"
                "        }\n"
                "      }";
        } else {
            out += ",\n      \"problemMatcher\": []";
        }
        out += "\n    }";
    }
    return out + "\n  ]\n}\n";
}

}  // namespace tarnwick
