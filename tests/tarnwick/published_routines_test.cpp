// Ordinary C as it is published, on every board: hashes, checksums, an FFT, sorting and
// string handling with their const tables, string literals and the library calls gcc
// writes by itself (memset, memcpy, switch tables), each built by tarnwick run with the
// board's options at -O0, -O2 and -Os and called twice (--check). What they must compute
// comes from the host's own C compiler building the same file, never from tarnwick. The
// C that cannot survive the copy to an unknown address (pointer tables, the GOT,
// writable globals) must be refused at build time, with an error that names it.
#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "support.h"

namespace tarnwick::test {
namespace {

const fs::path kFolder = fs::path(TARNWICK_SOURCE_DIR) / "tests" / "tarnwick" / "fixtures" / "routines";

struct Board {
    const char* name;
    // The board's default options at -O2; the level under test takes the place of -O2.
    const char* options;
};

const Board kBoards[] = {
    {"cmm2",
     "-c -mcpu=cortex-m7 -mfpu=fpv5-d16 -mfloat-abi=hard -mthumb -Wall -Wno-main -ffunction-sections -O2 -fPIC -I."},
    {"picomite", "-c -mcpu=cortex-m0plus -mthumb -mfloat-abi=soft -Wall -Wno-main -ffunction-sections -O2 -fPIE -I."},
    {"picomite-rp2350",
     "-c -mcpu=cortex-m33 -mthumb -mfloat-abi=softfp -mfpu=fpv5-sp-d16 -Wall -Wno-main -ffunction-sections -O2 "
     "-fPIE -I."},
};

const char* const kLevels[] = {"-O0", "-O2", "-Os"};

std::string OptionsAt(const Board& board, const std::string& level) {
    std::string options = board.options;
    const auto at = options.find(" -O2 ");
    if (at == std::string::npos) throw std::logic_error(std::string("no -O2 in the options of ") + board.name);
    return options.replace(at + 1, 3, level);
}

struct Routine {
    const char* file;
    // The argument values, as typed after the file name (decimal, so that the host's strtoll
    // and strtod read them as tarnwick does).
    std::vector<std::string> values;
    // The C name the error must give where the routine is refused, and the boards
    // that refuse it (none: it works everywhere).
    const char* culprit = nullptr;
    std::set<std::string> refusedOn = {};
    // Options after the board's, for a routine that shows something only with them.
    const char* extraOptions = "";
};

const std::set<std::string> kEveryBoard = {"cmm2", "picomite", "picomite-rp2350"};

const Routine kRoutines[] = {
    {"sha256.c", {"0", "200"}},
    {"crc32.c", {"0", "100"}},
    {"base64.c", {"0", "40"}},
    {"fnv1a.c", {"0", "100"}},
    {"pcg32.c", {"0", "42", "500"}},
    {"fft.c", {"0", "0", "99"}},
    {"bresenham.c", {"0", "773", "5378"}},
    {"isqrt.c", {"0", "123456789"}},
    {"strings.c", {"0", "5"}},
    {"qsort.c", {"0", "7"}},
    {"switch_table.c", {"0", "300"}},
    {"zero_init_copy.c", {"0", "12345"}},
    {"loop_idioms.c", {"0", "150"}},
    // -fPIC reads a table that is not static through the GOT; -fPIE reaches it directly.
    {"got_table.c", {"0", "3"}, "gamma_table", {"cmm2"}},
    {"refused_name_table.c", {"0", "5"}, "colour_names", kEveryBoard},
    {"refused_function_table.c", {"0", "6", "7", "2"}, "operations", kEveryBoard},
    {"refused_counter.c", {"0"}, "call_count", kEveryBoard},
    // What the CSUB holds is what the linker linked, and every reference lands inside it.
    {"switch9_then_copy.c", {"0", "5"}},
    {"switch10_then_copy.c", {"0", "5"}},
    {"tbb_in_the_middle.c", {"0", "12345"}},
    {"recursive_global.c", {"0", "9"}, nullptr, {}, " -fPIC"},
    {"string_compare.c", {"0", "7"}},
    {"callbacks_first.c", {"0", "48879"}},
    {"unreached_state.c", {"0", "77"}},
    {"pointer_call.c", {"0", "41"}},
    {"refused_local_handlers.c", {"0", "21", "1"}, "main", kEveryBoard},
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Show(const CliRun& run) {
    return "exit status " + std::to_string(run.exitCode) + "\n--- stdout:\n" + run.out + "--- stderr:\n" + run.err;
}

enum class Type { Integer, Float };

// The parameters of main, from its one-line declaration, as the call-format comment
// types them: double is FLOAT, long long INTEGER.
std::vector<Type> MainParameters(const std::string& source, std::string& error) {
    std::istringstream lines(source);
    std::string line;
    while (std::getline(lines, line)) {
        const auto start = line.find("void main(");
        if (start == std::string::npos) continue;
        const auto open = line.find('(', start), close = line.find(')', open);
        std::vector<Type> types;
        std::istringstream parameters(line.substr(open + 1, close - open - 1));
        std::string parameter;
        while (std::getline(parameters, parameter, ',')) {
            if (Has(parameter, "double *")) {
                types.push_back(Type::Float);
            } else if (Has(parameter, "long long *")) {
                types.push_back(Type::Integer);
            } else {
                error = "main's parameter \"" + parameter + "\" is neither long long * nor double *";
                return {};
            }
        }
        return types;
    }
    error = "no one-line declaration of main";
    return {};
}

// A C program that calls the routine's main (renamed csub_main) with the values given on
// its command line and prints each argument afterwards: integers in decimal, doubles as
// their bits, so that nothing is lost before they are formatted here.
std::string Harness(const std::vector<Type>& types) {
    std::string declaration, setup, call, report;
    for (std::size_t i = 0; i < types.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        const bool real = types[i] == Type::Float;
        declaration += std::string(i ? ", " : "") + (real ? "double *" : "long long *");
        call += std::string(i ? ", " : "") + "&a" + n;
        if (real) {
            setup += "    double a" + n + " = strtod(argv[" + n + "], 0);\n";
            report += "    memcpy(&bits, &a" + n + ", sizeof bits);\n    printf(\"" + n + " FLOAT %llx\\n\", bits);\n";
        } else {
            setup += "    long long a" + n + " = strtoll(argv[" + n + "], 0, 10);\n";
            report += "    printf(\"" + n + " INTEGER %lld\\n\", a" + n + ");\n";
        }
    }
    return "#include <stdio.h>\n#include <stdlib.h>\n#include <string.h>\n"
           "void csub_main(" +
           declaration +
           ");\n"
           "int main(int argc, char **argv)\n{\n"
           "    unsigned long long bits;\n"
           "    if (argc != " +
           std::to_string(types.size() + 1) + ") return 2;\n" + setup + "    csub_main(" + call + ");\n" + report +
           "    (void)bits;\n    return 0;\n}\n";
}

// A double as tarnwick run shows a FLOAT: the shortest text that reads back as the same
// double, and NaN, Inf and -Inf.
std::string ShowDouble(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

struct Reference {
    std::string error;               // why there is none
    std::vector<std::string> lines;  // "  argument N TYPE: V", in order
};

Reference BuildReference(const Routine& routine) {
    Reference ref;
    const std::string source = ReadFile(kFolder / routine.file);
    if (source.empty()) return {"cannot read " + (kFolder / routine.file).string(), {}};
    const std::vector<Type> types = MainParameters(source, ref.error);
    if (!ref.error.empty()) return ref;
    if (types.size() != routine.values.size())
        return {std::to_string(routine.values.size()) + " values for " + std::to_string(types.size()) + " parameters",
                {}};

    TempFolder dir("routine-host");
    fs::copy_file(kFolder / routine.file, dir.Path() / routine.file);
    WriteFile(dir.Path() / "harness.c", Harness(types));
    // No fused multiply-add on the host whatever its default: the fixtures are written so
    // that a board's fusing cannot change their results, and an unfused host is the plain
    // reading of the C.
    const std::vector<std::vector<std::string>> steps = {
        {TARNWICK_HOST_CC, "-std=gnu17", "-O1", "-ffp-contract=off", "-Wall", "-c", "-Dmain=csub_main", routine.file,
         "-o", "routine.o"},
        {TARNWICK_HOST_CC, "-std=gnu17", "-O1", "harness.c", "routine.o", "-o", "reference"},
    };
    for (const auto& step : steps) {
        const CliRun built = RunProgram(dir.Path(), step);
        if (built.exitCode != 0) return {"the host build failed: " + step.back() + "\n" + Show(built), {}};
    }
    std::vector<std::string> argv = {(dir.Path() / "reference").string()};
    argv.insert(argv.end(), routine.values.begin(), routine.values.end());
    const CliRun ran = RunProgram(dir.Path(), argv);
    if (ran.exitCode != 0) return {"the host's reference program failed\n" + Show(ran), {}};

    std::istringstream lines(ran.out);
    std::string n, type, payload;
    while (lines >> n >> type >> payload) {
        if (type == "FLOAT") payload = ShowDouble(std::bit_cast<double>(std::stoull(payload, nullptr, 16)));
        ref.lines.push_back("  argument " + n + " " + type + ": " + payload);
    }
    if (ref.lines.size() != types.size()) return {"the reference printed\n" + ran.out, {}};
    return ref;
}

// One host build per routine and process (ctest runs each case in a process of its own).
const Reference& HostReference(const Routine& routine) {
    static std::map<std::string, Reference> built;
    auto found = built.find(routine.file);
    if (found == built.end()) found = built.emplace(routine.file, BuildReference(routine)).first;
    return found->second;
}

struct Case {
    const Routine* routine;
    const Board* board;
    std::string level;
};

std::vector<Case> Cases(bool refused) {
    std::vector<Case> cases;
    for (const Routine& routine : kRoutines)
        for (const Board& board : kBoards)
            if (routine.refusedOn.contains(board.name) == refused)
                for (const char* level : kLevels) cases.push_back({&routine, &board, level});
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name = fs::path(info.param.routine->file).stem().string() + "_" + info.param.board->name + "_" +
                       info.param.level.substr(1);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

std::string Describe(const Case& c) { return std::string(c.routine->file) + " on " + c.board->name + " at " + c.level; }

// tarnwick run on a fresh copy of the routine, with the board's options at the case's level.
CliRun RunOnBoard(const Case& c, const TempFolder& dir) {
    fs::copy_file(kFolder / c.routine->file, dir.Path() / c.routine->file);
    std::vector<std::string> args = {"run",
                                     c.routine->file,
                                     "--board",
                                     c.board->name,
                                     "--compiler-options",
                                     OptionsAt(*c.board, c.level) + c.routine->extraOptions,
                                     "--check",
                                     "--"};
    args.insert(args.end(), c.routine->values.begin(), c.routine->values.end());
    return RunTarnwick(dir.Path(), args);
}

std::vector<std::string> ArgumentLines(const std::string& out) {
    std::vector<std::string> found;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        if (line.starts_with("  argument ")) found.push_back(line);
    return found;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// gtest shows a failing case's parameter; the bytes of a Case say nothing.
void PrintTo(const Case& c, std::ostream* os) { *os << Describe(c); }

class PublishedRoutine : public ::testing::TestWithParam<Case> {};

TEST_P(PublishedRoutine, ComputesWhatTheHostBuildComputes) {
    const Case& c = GetParam();
    const Reference& expected = HostReference(*c.routine);
    ASSERT_EQ(expected.error, "") << Describe(c);

    TempFolder dir("routine");
    const CliRun run = RunOnBoard(c, dir);
    const std::vector<std::string> got = ArgumentLines(run.out);
    EXPECT_TRUE(run.exitCode == 0 && got == expected.lines) << Describe(c) << "\n--- the host's build gives:\n"
                                                            << Joined(expected.lines) << Show(run);
}

INSTANTIATE_TEST_SUITE_P(EveryBoardAndLevel, PublishedRoutine, ::testing::ValuesIn(Cases(false)), CaseName);

class RefusedRoutine : public ::testing::TestWithParam<Case> {};

TEST_P(RefusedRoutine, IsRefusedAtBuildTimeNamingTheCause) {
    const Case& c = GetParam();
    TempFolder dir("routine-refused");
    const CliRun run = RunOnBoard(c, dir);

    // The wording is the conversion's to choose; the C name is what the user has to find.
    const std::regex named("\\b" + std::string(c.routine->culprit) + "\\b");
    bool namesIt = false, saysNotWritten = false;
    std::istringstream lines(run.err);
    std::string line;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, named)) namesIt = true;
        saysNotWritten = line.find("was not written because of the errors above") != std::string::npos;
    }
    const std::string bas = fs::path(c.routine->file).stem().string() + "_CSub.bas";
    const bool written = fs::exists(dir.Path() / bas);
    EXPECT_TRUE(run.exitCode == 1 && namesIt && saysNotWritten && !written)
        << Describe(c) << ": expected exit status 1, an error naming " << c.routine->culprit
        << ", a last line saying the .bas was not written, and no " << bas << (written ? " (it was written)" : "")
        << "\n"
        << Show(run);
}

INSTANTIATE_TEST_SUITE_P(EveryBoardAndLevel, RefusedRoutine, ::testing::ValuesIn(Cases(true)), CaseName);

// A fixture left out of the table would never run, and one in the table but not in the
// folder would fail only as an unreadable file.
TEST(PublishedRoutines, EveryFixtureIsInTheTable) {
    std::set<std::string> onDisk, inTable;
    for (const auto& entry : fs::directory_iterator(kFolder))
        if (entry.path().extension() == ".c") onDisk.insert(entry.path().filename().string());
    for (const Routine& routine : kRoutines) inTable.insert(routine.file);
    EXPECT_EQ(onDisk, inTable);
}

}  // namespace
}  // namespace tarnwick::test
