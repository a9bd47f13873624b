/*
 * Finds the libgcc that suits a build's compiler options, and explains link errors that come from
 * calls into the maths library. FindLibgcc runs the compiler with LibgccQueryArguments and reduces
 * what it prints to either a path or a problem. LibmRoutinesIn looks up the undefined names of the
 * linker's messages in the set from MathRoutines, and LibmNote turns the names it found into one
 * line of advice.
 */
#include "build/library_helpers.h"

#include <algorithm>
#include <set>

#include "build/command_lines.h"

namespace tarnwick {
namespace {

// The routines of C's <math.h>, each also with the suffixes f (float) and l (long double).
const std::set<std::string, std::less<>>& MathRoutines() {
    // Filled on the first call and kept. The transparent std::less<> lets count take a string_view
    // without making a std::string of it.
    static const std::set<std::string, std::less<>> names = [] {
        const char* const base[] = {
            "acos",  "acosh",     "asin",      "asinh",  "atan",   "atan2",   "atanh",      "cbrt",    "ceil",
            "copysign", "cos",    "cosh",      "erf",    "erfc",   "exp",     "exp10",      "exp2",    "expm1",
            "fabs",  "fdim",      "floor",     "fma",    "fmax",   "fmin",    "fmod",       "frexp",   "hypot",
            "ilogb", "j0",        "j1",        "jn",     "ldexp",  "lgamma",  "llrint",     "llround", "log",
            "log10", "log1p",     "log2",      "logb",   "lrint",  "lround",  "modf",       "nan",     "nearbyint",
            "nextafter", "nexttoward", "pow",  "remainder", "remquo", "rint", "round",      "scalbln", "scalbn",
            "sin",   "sincos",    "sinh",      "sqrt",   "tan",    "tanh",    "tgamma",     "trunc",   "y0",
            "y1",    "yn"};
        std::set<std::string, std::less<>> all;
        for (const char* name : base) {
            all.insert(name);
            all.insert(std::string(name) + "f");
            all.insert(std::string(name) + "l");
        }
        return all;
    }();
    return names;
}

}  // namespace

std::vector<std::string> LibgccQueryArguments(const DirectBuild& b) {
    std::vector<std::string> argv{std::string("bin") + b.sep + "arm-none-eabi-gcc"};
    // Split the same way as in CompileArguments, so that quoted options mean the same to gcc in
    // both runs.
    const std::vector<std::string> options = SplitWindowsCommandLine(b.inputs.compilerOptions);
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("-print-libgcc-file-name");
    return argv;
}

LibgccLookup FindLibgcc(const DirectBuild& b, ProgramRunner& runner) {
    std::string out, err;
    const ProgramRun run = runner.RunCollected(LibgccQueryArguments(b), BuildFolderOf(b.inputs.compilerFolder, b.sep),
                                               out, err);
    if (!run.started) return {"", "cannot start arm-none-eabi-gcc: " + run.error};
    // The name is the last line it printed.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // With the trailing line ends gone, the last one left stands just before the name:
    // "note\r\n/lib/libgcc.a\r\n" gives "/lib/libgcc.a". Output of a single line has none left and
    // is taken whole.
    const std::size_t lineEnd = out.find_last_of("\r\n");
    const std::string path = lineEnd == std::string::npos ? out : out.substr(lineEnd + 1);
    // Success with nothing printed counts as a failure too, and the message then says status 0. Of
    // the compiler's errors only the first line is kept, so that the warning stays short.
    if (run.exitCode != 0 || path.empty()) {
        std::string why = err.substr(0, err.find('\n'));
        return {"", "arm-none-eabi-gcc -print-libgcc-file-name ended with status " + std::to_string(run.exitCode) +
                        (why.empty() ? "" : ": " + why)};
    }
    // The test above does not catch this case: gcc prints the bare name libgcc.a and still ends
    // with status 0.
    if (path.find_first_of("/\\") == std::string::npos)
        return {"", "arm-none-eabi-gcc has no libgcc for these compiler options"};
    return {path, ""};
}

std::vector<std::string> LibmRoutinesIn(std::string_view errors) {
    std::vector<std::string> found;
    constexpr std::string_view kUndefined = "undefined reference to ";
    for (std::size_t at = errors.find(kUndefined); at != std::string_view::npos;
         at = errors.find(kUndefined, at + 1)) {
        // The name between ` and ' (or the typographic quotes of some locales).
        std::string_view rest = errors.substr(at + kUndefined.size());
        // Cut at the line's end, so that a name without a closing quote cannot run on into the
        // next message.
        rest = rest.substr(0, rest.find('\n'));
        // At most one opening quote is taken off; a name printed without quotes is left as it is.
        for (std::string_view open : {"`", "\xE2\x80\x98", "'", "\""})
            if (rest.substr(0, open.size()) == open) {
                rest.remove_prefix(open.size());
                break;
            }
        // \xE2 is the first byte of the typographic closing quote in UTF-8, enough to stop at.
        // Thus `sinf' gives sinf; with no closing quote the rest of the line is the name.
        const std::size_t end = rest.find_first_of("'`\"\xE2");
        const std::string_view name = rest.substr(0, end);
        // The whole name has to match, so my_sin is passed over. A routine called from several
        // places is reported by the linker several times; the search in `found` keeps its first
        // mention only.
        if (MathRoutines().count(name) && std::find(found.begin(), found.end(), name) == found.end())
            found.emplace_back(name);
    }
    return found;
}

std::string LibmNote(const std::vector<std::string>& routines) {
    std::string list;
    // One name gives "sin", two "sin and cos", three "sin, cos and pow". An empty list would leave
    // a gap in the sentence, which is why Linked calls this only when there are names.
    for (std::size_t i = 0; i < routines.size(); ++i)
        list += (i == 0 ? "" : i + 1 == routines.size() ? " and " : ", ") + routines[i];
    return "note: " + list + (routines.size() == 1 ? " is a routine" : " are routines") +
           " of the maths library (libm), which is not linked into a CSUB: libm keeps global state (errno and "
           "the like), which a CSUB copied to wherever MMBasic finds room cannot have; write the calculation in "
           "your C source, or, where the FPU has an instruction for it (sqrt, fabs, floor), use __builtin_sqrt and "
           "the like with -fno-math-errno in the compiler options";
}

}  // namespace tarnwick
