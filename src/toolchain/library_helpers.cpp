/*
 * Asks the cross compiler which libgcc and C library belong to a build's options, and turns the
 * linker's undefined references into advice for the user. Both queries go through AskCompiler,
 * which takes its command from LibgccQueryArguments, swaps the question at its end and reads the
 * last line of output. On the error side UndefinedNamesIn collects the names, LibmRoutinesIn and
 * SystemCallsIn each keep those in a fixed set of their own, and the note functions word the
 * result.
 */
#include "toolchain/library_helpers.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "common/paths.h"
#include "toolchain/command_lines.h"

namespace tarnwick {
namespace {

// The routines of C's <math.h>, each also with the suffixes f (float) and l (long double).
const std::set<std::string, std::less<>>& MathRoutines() {
    // Built on the first call; later calls return a reference to the same set.
    static const std::set<std::string, std::less<>> names = [] {
        const char* const base[] = {
            "acos",      "acosh",      "asin",  "asinh",     "atan",   "atan2",  "atanh",  "cbrt",    "ceil",
            "copysign",  "cos",        "cosh",  "erf",       "erfc",   "exp",    "exp10",  "exp2",    "expm1",
            "fabs",      "fdim",       "floor", "fma",       "fmax",   "fmin",   "fmod",   "frexp",   "hypot",
            "ilogb",     "j0",         "j1",    "jn",        "ldexp",  "lgamma", "llrint", "llround", "log",
            "log10",     "log1p",      "log2",  "logb",      "lrint",  "lround", "modf",   "nan",     "nearbyint",
            "nextafter", "nexttoward", "pow",   "remainder", "remquo", "rint",   "round",  "scalbln", "scalbn",
            "sin",       "sincos",     "sinh",  "sqrt",      "tan",    "tanh",   "tgamma", "trunc",   "y0",
            "y1",        "yn"};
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

// The names the linker's errors call undefined ("undefined reference to `sin'"), in order.
std::vector<std::string> UndefinedNamesIn(std::string_view errors) {
    // A name the linker reports several times is listed several times here; the callers drop the
    // repeats.
    std::vector<std::string> names;
    constexpr std::string_view kUndefined = "undefined reference to ";
    for (std::size_t at = errors.find(kUndefined); at != std::string_view::npos; at = errors.find(kUndefined, at + 1)) {
        // The name between ` and ' (or the typographic quotes of some locales).
        std::string_view rest = errors.substr(at + kUndefined.size());
        // Cut at the line's end first, so that a name without a closing quote cannot run on into
        // the next error.
        rest = rest.substr(0, rest.find('\n'));
        // At most one opening quote is taken off. Without the break, a second kind of quote right
        // after the first would go too.
        for (std::string_view open : {"`", "\xE2\x80\x98", "'", "\""})
            if (rest.substr(0, open.size()) == open) {
                rest.remove_prefix(open.size());
                break;
            }
        // \xE2 is the first byte of a typographic closing quote in UTF-8, so the name stops before
        // either kind: `sqrtf' gives sqrtf. If no quote follows, the rest of the line is the name.
        names.emplace_back(rest.substr(0, rest.find_first_of("'`\"\xE2")));
    }
    return names;
}

// "a", "a and b", "a, b and c".
std::string JoinedList(const std::vector<std::string>& names) {
    std::string list;
    // The separator is chosen before each name: of three names, the second gets ", " and the third
    // " and ". An empty list gives "".
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return list;
}

}  // namespace

// The question must stay the last argument, because AskCompiler overwrites argv.back() to ask
// something else with the same options.
std::vector<std::string> LibgccQueryArguments(const DirectBuild& b) {
    std::vector<std::string> argv{std::string("bin") + b.sep + "arm-none-eabi-gcc"};
    const std::vector<std::string> options = SplitWindowsCommandLine(b.inputs.compilerOptions);
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("-print-libgcc-file-name");
    return argv;
}

namespace {

// The library that the compiler names for `question` (its last line of output).
LibgccLookup AskCompiler(const DirectBuild& b, ProgramRunner& runner, const std::string& question,
                         const std::string& library) {
    std::vector<std::string> argv = LibgccQueryArguments(b);
    argv.back() = question;
    std::string out, err;
    const ProgramRun run = runner.RunCollected(argv, BuildFolderOf(b.inputs.compilerFolder, b.sep), out, err);
    // A compiler that never started has no meaningful exit code, so this case is reported before
    // the status is looked at.
    if (!run.started) return {"", "cannot start arm-none-eabi-gcc: " + run.error};
    // The name is the last line it printed.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // With the trailing line breaks gone, the last break left separates the answer from anything
    // printed before it: "note\r\n/lib/libgcc.a\r\n" gives /lib/libgcc.a.
    const std::size_t lineEnd = out.find_last_of("\r\n");
    const std::string path = lineEnd == std::string::npos ? out : out.substr(lineEnd + 1);
    // Success without any output is a failure as well; the message then says status 0. Only the
    // first line of the error output is added, to keep the warning to one line.
    if (run.exitCode != 0 || path.empty()) {
        std::string why = err.substr(0, err.find('\n'));
        return {"", "arm-none-eabi-gcc " + question + " ended with status " + std::to_string(run.exitCode) +
                        (why.empty() ? "" : ": " + why)};
    }
    // gcc repeats the bare file name when its search finds nothing, so libc.a without a slash or
    // backslash is no usable path.
    if (path.find_first_of("/\\") == std::string::npos)
        return {"", "arm-none-eabi-gcc has no " + library + " for these compiler options"};
    return {path, ""};
}

}  // namespace

LibgccLookup FindLibgcc(const DirectBuild& b, ProgramRunner& runner) {
    return AskCompiler(b, runner, "-print-libgcc-file-name", "libgcc");
}

LibgccLookup FindLibc(const DirectBuild& b, ProgramRunner& runner) {
    // The last argument only words the warning; the path comes from what gcc prints.
    return AskCompiler(b, runner, "-print-file-name=libc.a", "C library (libc.a, newlib)");
}

std::string RuntimeArchiveFor(const std::string& libgcc, const std::string& runtimeFolder, char sep) {
    // The multilib folder the compiler chose: thumb/v6-m/nofp (and thumb/v8-m.base for the
    // Cortex-M23, whose libgcc is built the same way).
    const bool armv6m = libgcc.find("v6-m") != std::string::npos || libgcc.find("v8-m.base") != std::string::npos;
    // Other cores need no replacement routines. The test for an empty folder also makes the call
    // of back() below valid.
    if (!armv6m || runtimeFolder.empty()) return "";
    std::string folder = runtimeFolder;
    if (folder.back() != sep && folder.back() != '/') folder += sep;
    std::error_code ec;
    const std::string archive = folder + kArmv6mRuntimeArchive;
    // The overload with an error code does not throw for a path that cannot be examined; the
    // archive then counts as absent.
    return std::filesystem::is_regular_file(PathFromUtf8(archive), ec) ? archive : "";
}

// Keeps the order of first appearance: errors naming sin, foo, sin and cosf give sin and cosf.
// Names outside the set are left for others to report.
std::vector<std::string> LibmRoutinesIn(std::string_view errors) {
    std::vector<std::string> found;
    for (const std::string& name : UndefinedNamesIn(errors))
        if (MathRoutines().count(name) && std::find(found.begin(), found.end(), name) == found.end())
            found.push_back(name);
    return found;
}

std::vector<std::string> SystemCallsIn(std::string_view errors) {
    // Names must match exactly, leading underscore included: _write is found, write is not.
    static const std::set<std::string, std::less<>> kCalls = {"_sbrk",  "_write",        "_read",  "_close", "_lseek",
                                                              "_fstat", "_isatty",       "_exit",  "_kill",  "_getpid",
                                                              "_open",  "_gettimeofday", "_times", "_unlink"};
    std::vector<std::string> found;
    for (const std::string& name : UndefinedNamesIn(errors))
        if (kCalls.count(name) && std::find(found.begin(), found.end(), name) == found.end()) found.push_back(name);
    return found;
}

// Expects at least one name, since the list is the subject of the sentence: "_sbrk is a system
// call", "_sbrk and _write are system calls".
std::string SystemCallNote(const std::vector<std::string>& calls) {
    return "note: " + JoinedList(calls) + (calls.size() == 1 ? " is a system call" : " are system calls") +
           " of the C library, which the board has no operating system to answer: a routine that needs one (printf, "
           "malloc, fopen and their like) cannot be used in a CSUB; print with the firmware's MMPrintString and take "
           "memory with GetMemory (see the board's header in examples/)";
}

// Like SystemCallNote, needs a non-empty list; its size picks the verb, as in "sin is a routine"
// and "sin and cosf are routines".
std::string LibmNote(const std::vector<std::string>& routines) {
    return "note: " + JoinedList(routines) + (routines.size() == 1 ? " is a routine" : " are routines") +
           " of the maths library (libm), which is not linked into a CSUB: libm keeps global state (errno and "
           "the like), which a CSUB copied to wherever MMBasic finds room cannot have; write the calculation in "
           "your C source, or, where the FPU has an instruction for it (sqrt, fabs, floor), use __builtin_sqrt and "
           "the like with -fno-math-errno in the compiler options";
}

}  // namespace tarnwick
