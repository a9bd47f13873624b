/*
 * Answers what a POSIX process asks of its surroundings: where a program lies, which folder holds
 * the executable, which one is current, and whether the locale names UTF-8. The functions share no
 * state and do not call one another. Each folder comes back with a slash at its end, ready for a
 * file name to be appended.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/platform.h"

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

namespace tarnwick::platform {

std::string FindOnPath(const std::string& program) {
    // A name with a slash is a path already and is not searched for, as in a shell.
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0 ? program : "";
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // The <= lets an empty last entry count: in "/bin:" the second entry starts at 5, the size,
    // and gives "./" plus the program. After it start is 6 and the loop ends.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        // An empty entry of PATH means the current folder.
        std::string candidate = (end > start ? dirs.substr(start, end - start) : std::string(".")) + "/" + program;
        struct stat st {};
        // access() alone would accept a folder, whose execute bit means that it may be searched.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

std::string ExecutableFolder() {
    std::error_code ec;
#ifdef __APPLE__
    char buf[4096];
    uint32_t size = sizeof buf;
    if (_NSGetExecutablePath(buf, &size) != 0) return "./";
    const auto exe = std::filesystem::weakly_canonical(buf, ec);
#else
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
#endif
    if (ec) return "./";
    return exe.parent_path().string() + "/";
}

std::string CurrentFolder() {
    std::error_code ec;
    std::string dir = std::filesystem::current_path(ec).string();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

bool OutputTakesUtf8() {
    // The first of these that is set decides, as for setlocale(LC_CTYPE, "").
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        // A variable set to nothing counts as unset, so an empty LC_ALL leaves the choice to
        // LC_CTYPE.
        if (!value || !*value) continue;
        std::string text(value);
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text.find("utf-8") != std::string::npos || text.find("utf8") != std::string::npos;
    }
    return false;
}

}  // namespace tarnwick::platform
