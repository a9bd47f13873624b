/*
 * Splits the output into lines, then searches them in passes, from the most telling kind of line
 * to the least. The lines are views into `output`; only the chosen one is copied.
 */
#include "console/build_error.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace tarnwick {

namespace {

bool Contains(std::string_view line, std::string_view what) {
    return std::search(line.begin(), line.end(), what.begin(), what.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           }) != line.end();
}

std::vector<std::string_view> Lines(std::string_view output) {
    std::vector<std::string_view> lines;
    while (!output.empty()) {
        const std::size_t end = output.find('\n');
        std::string_view line = output.substr(0, end);
        // Drops the CR of CR LF ends too; a line left empty is not kept, so the last-line fallback
        // is never blank.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (!line.empty()) lines.push_back(line);
        if (end == std::string_view::npos) break;
        output.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

std::string FirstBuildError(std::string_view output) {
    const std::vector<std::string_view> lines = Lines(output);
    // Each pass covers all lines before the next starts: an "error:" at the very end still beats
    // an earlier undefined reference.
    for (std::string_view line : lines)
        if (Contains(line, "error:")) return std::string(line);
    for (std::string_view line : lines)
        if (Contains(line, "undefined reference")) return std::string(line);
    // substr clips on lines shorter than four characters, so these need no length check.
    for (std::string_view line : lines)
        if (line.substr(0, 4) != "====" && !Contains(line, "warning")) return std::string(line);
    return lines.empty() ? std::string() : std::string(lines.back());
}

}  // namespace tarnwick
