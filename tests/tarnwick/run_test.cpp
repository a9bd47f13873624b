// tarnwick run (and the conversion-time call check) end to end: the real arm-none-eabi
// toolchain builds the bundled examples and the fixtures, the tarnwick command converts
// and runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "csub/elf_image.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using Output = tarnwick::test::CliRun;
using tarnwick::test::ReadFile;

struct Section {
    std::uint32_t addr = 0, size = 0;
};

// A section of the linked file, by name.
Section FindSection(const fs::path& elf, const std::string& name) {
    const auto image = tarnwick::ElfImage::Load(elf.string());
    if (!image) {
        ADD_FAILURE() << image.Error().message;
        return {};
    }
    const auto index = image->FindSection(name);
    if (!index) {
        ADD_FAILURE() << "no section " << name << " in " << elf;
        return {};
    }
    return {image->Section(*index).sh_addr, image->Section(*index).sh_size};
}

class RunCommand : public ::testing::Test {
protected:
    // Copies an example (examples/) or a fixture (tests/tarnwick/fixtures/) into the test's folder.
    std::string Example(const std::string& name) { return Copy(fs::path(TARNWICK_SOURCE_DIR) / "examples" / name); }
    std::string Fixture(const std::string& name) {
        return Copy(fs::path(TARNWICK_SOURCE_DIR) / "tests" / "tarnwick" / "fixtures" / name);
    }
    std::string Copy(const fs::path& from) {
        fs::copy_file(from, dir_ / from.filename(), fs::copy_options::overwrite_existing);
        return from.filename().string();
    }

    Output Tarnwick(const std::vector<std::string>& args) { return tarnwick::test::RunTarnwick(dir_, args); }

    tarnwick::test::TempFolder tmp_{"run"};
    const fs::path dir_ = tmp_.Path();
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(RunCommand, BundledExamplesComputeWhatTheySayAtSeveralLoadAddresses) {
    struct Case {
        const char* source;
        std::vector<std::string> options;  // before the values
        std::vector<std::string> values;
        std::vector<std::string> expected;
    } cases[] = {
        {"add.c", {"--name", "ADDER"}, {"40", "2", "0"}, {"argument 3 INTEGER: 42\n"}},
        {"add.c", {}, {"-9000000000", "&HFF", "0"}, {"argument 3 INTEGER: -8999999745\n"}},
        {"scale.c", {}, {"1.25", "4"}, {"argument 1 FLOAT: 5\n", "argument 2 INTEGER: 4\n"}},
        {"scale.c", {}, {"-2.5", "3"}, {"argument 1 FLOAT: -7.5\n"}},
        {"upper.c", {}, {"Hello, Maximite"}, {"argument 1 STRING: \"HELLO, MAXIMITE\"\n"}},
        {"upper.c", {}, {""}, {"argument 1 STRING: \"\"\n"}},
        {"bits.c", {}, {"&HF0F0", "0", "0"}, {"argument 2 INTEGER: 8\n", "argument 3 INTEGER: 4\n"}},
        {"bits.c", {}, {"0", "5", "5"}, {"argument 2 INTEGER: 0\n", "argument 3 INTEGER: -1\n"}},
    };
    for (const Case& c : cases) {
        const std::string source = Example(c.source);
        std::vector<std::string> args = {"run", source, "--check"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), c.values.begin(), c.values.end());
        const Output built = Tarnwick(args);
        ASSERT_EQ(built.exitCode, 0) << c.source << "\n" << built.out << built.err;
        EXPECT_TRUE(Has(built.out, "main returned after ")) << built.out;
        EXPECT_TRUE(Has(built.out, "--check: the same results with the CSUB loaded at 0x24100024\n")) << built.out;
        for (const std::string& line : c.expected) EXPECT_TRUE(Has(built.out, line)) << c.source << "\n" << built.out;

        // The .bas file it wrote, once more at a third address.
        const std::string bas = source.substr(0, source.size() - 2) + "_CSub.bas";
        args = {"run", bas, "--load-address", "0x30000000"};
        args.insert(args.end(), c.values.begin(), c.values.end());
        const Output again = Tarnwick(args);
        ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
        EXPECT_TRUE(Has(again.out, " words at 0x30000000, entry 0x3000")) << again.out;
        for (const std::string& line : c.expected) EXPECT_TRUE(Has(again.out, line)) << again.out;
    }
}

TEST_F(RunCommand, GlobalVariableIsRefusedAtTheBuildAndCaughtByTheEmulatorWhereNothingSaidSo) {
    const std::string source = Fixture("global.c");
    // The build keeps the relocations, which show main using counter: no CSUB at all.
    const Output refused = Tarnwick({"run", source, "3"});
    EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
    EXPECT_TRUE(Has(refused.err, "main uses counter (in .data), which is writable")) << refused.err;
    EXPECT_FALSE(fs::exists(dir_ / "global_CSub.bas"));

    // An ELF file linked by hand, without them, converts with a warning; running the CSUB
    // then meets the read outside it, at every load address.
    const Output compiled =
        tarnwick::test::RunProgram(dir_, {"arm-none-eabi-gcc", "-c", "-mcpu=cortex-m7", "-mthumb", "-mfloat-abi=hard",
                                          "-mfpu=fpv5-d16", "-O0", "-fPIC", "global.c", "-o", "global.o"});
    ASSERT_EQ(compiled.exitCode, 0) << compiled.err;
    const Output linked = tarnwick::test::RunProgram(
        dir_, {"arm-none-eabi-ld", "-n", "-T", std::string(TARNWICK_SOURCE_DIR) + "/resources/arm-gcc-link.ld", "-o",
               "global.elf", "global.o"});
    ASSERT_EQ(linked.exitCode, 0) << linked.err;
    const Output converted = Tarnwick({"convert", "global.elf", "--merge", "GLOBAL"});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_TRUE(Has(converted.err, "warning: section .data holds 8 bytes")) << converted.err;
    for (std::uint32_t load : {0x24000000u, 0x30000000u}) {
        char address[16];
        std::snprintf(address, sizeof address, "0x%08X", load);
        const Output o = Tarnwick({"run", "global_CSub.bas", "--types", "INTEGER", "--load-address", address, "3"});
        EXPECT_EQ(o.exitCode, 1) << o.out << o.err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(o.err, m,
                                      std::regex("error: main reads address 0x([0-9A-F]{8}): globals, statics and "
                                                 "string literals are not part of a CSUB \\(instruction at 0x")))
            << o.err;
        // The code looks its global up in the GOT, which the linker put after the code:
        // the CSUB's first code word (load + 4) is linked at 0.
        const std::uint32_t touched = static_cast<std::uint32_t>(std::stoul(m[1].str(), nullptr, 16));
        const Section got = FindSection(dir_ / "global.elf", ".got");
        ASSERT_GT(got.size, 0u);
        EXPECT_GE(touched, load + 4 + got.addr);
        EXPECT_LT(touched, load + 4 + got.addr + got.size);
    }
}

// A run that faults is run again with every access checked, for the exact message: what
// the CSUB printed before the fault is shown once, in its place.
TEST_F(RunCommand, OutputBeforeAFaultIsShownOnce) {
    const std::string source = Fixture("prints_then_faults.c");
    const Output faults = Tarnwick({"run", source, "--board", "picomite", "3"});
    EXPECT_EQ(faults.exitCode, 1);
    EXPECT_TRUE(Has(faults.out, "entry 0x10080004\nbefore\r\n")) << faults.out;
    EXPECT_EQ(faults.out.find("before"), faults.out.rfind("before")) << faults.out;
    EXPECT_FALSE(Has(faults.out, "after")) << faults.out;
    EXPECT_TRUE(Has(faults.err, "error: main writes address 0x10000000: ")) << faults.err;
    const Output returns = Tarnwick({"run", "prints_then_faults_CSub.bas", "--board", "picomite", "1"});
    EXPECT_EQ(returns.exitCode, 0) << returns.err;
    EXPECT_TRUE(Has(returns.out, "before\r\nafter\r\nmain returned after ")) << returns.out;
}

TEST_F(RunCommand, EndlessLoopStopsAtTheInstructionLimit) {
    const std::string source = Fixture("forever.c");
    const Output byDefault = Tarnwick({"run", source, "1"});
    EXPECT_EQ(byDefault.exitCode, 1);
    EXPECT_TRUE(Has(byDefault.err,
                    "error: main did not return within 5000000 instructions (--max-steps): stopped at "
                    "0x2400"))
        << byDefault.err;
    const Output limited = Tarnwick({"run", "forever_CSub.bas", "--max-steps", "20000", "1"});
    EXPECT_EQ(limited.exitCode, 1);
    EXPECT_TRUE(Has(limited.err, "error: main did not return within 20000 instructions")) << limited.err;
    // The same routine returns for an argument that ends the loop.
    const Output ends = Tarnwick({"run", "forever_CSub.bas", "-1"});
    EXPECT_EQ(ends.exitCode, 0) << ends.err;
}

TEST_F(RunCommand, RecursionTooDeepIsAStackOverflowNotAGlobal) {
    const std::string source = Fixture("recursion.c");
    const Output shallow = Tarnwick({"run", source, "10"});
    ASSERT_EQ(shallow.exitCode, 0) << shallow.out << shallow.err;
    EXPECT_TRUE(Has(shallow.out, "argument 1 INTEGER: 55\n")) << shallow.out;
    const Output deep = Tarnwick({"run", "recursion_CSub.bas", "1000"});
    EXPECT_EQ(deep.exitCode, 1);
    EXPECT_TRUE(std::regex_search(deep.err, std::regex("error: sum writes address 0x1FFFF[0-9A-F]{3}, below the "
                                                       "stack: a stack overflow \\(the stack holds 64 KiB")))
        << deep.err;
    EXPECT_FALSE(Has(deep.err, "globals")) << deep.err;
}

TEST_F(RunCommand, ConversionRefusesCallsThatLeaveTheBlock) {
    // Without a section per function JOIN cannot link a function with what it calls: a
    // block holding the function alone would call outside itself on the board.
    const std::string bits = Example("bits.c");
    const Output join = Tarnwick({"join", bits, "--compiler-options",
                                  "-c -mcpu=cortex-m7 -mfpu=fpv5-d16 -mfloat-abi=hard -mthumb -Wall -Wno-main -O0 "
                                  "-fPIC -I."});
    EXPECT_EQ(join.exitCode, 1) << join.out << join.err;
    EXPECT_TRUE(Has(join.err, "popcount refers to count_ones at 0x00000000 (R_ARM_THM_CALL at 0x")) << join.err;
    EXPECT_TRUE(Has(join.err, "in JOIN every function is a CSUB block of its own")) << join.err;
    EXPECT_FALSE(fs::exists(dir_ / "bits_CSub.bas"));

    const Output merge = Tarnwick({"merge", bits});
    ASSERT_EQ(merge.exitCode, 0);
    EXPECT_FALSE(Has(merge.err, " calls ")) << merge.err;

    // MERGE writes a helper whose name begins with "_" when main calls it, and still
    // leaves out one that nothing calls.
    const std::string hidden = Fixture("hidden.c");
    const Output run = Tarnwick({"run", hidden, "--check", "21"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_FALSE(Has(run.err, " calls ")) << run.err;
    EXPECT_TRUE(Has(run.out, "argument 1 INTEGER: 42\n")) << run.out;
    const std::string bas = ReadFile(dir_ / "hidden_CSub.bas");
    EXPECT_TRUE(Has(bas, "    '_twice\r\n")) << bas;
    EXPECT_FALSE(Has(bas, "_spare")) << bas;

    // A literal pool whose first word reads as a BL is data ($d), not a call.
    const std::string pool = Fixture("pool.c");
    const Output data = Tarnwick({"run", pool, "3"});
    EXPECT_EQ(data.exitCode, 0) << data.err;
    EXPECT_TRUE(Has(ReadFile(dir_ / "pool_CSub.bas"), "F800F040"));
    EXPECT_FALSE(Has(data.err, " calls ")) << data.err;
    // 3 * 0x1.00000f800f040p+0, the double of the bits 3FF00000 F800F040.
    EXPECT_TRUE(Has(data.out, "argument 1 FLOAT: 3.000002771656952\n")) << data.out;
}

TEST_F(RunCommand, DoublesStringsAndStackArguments) {
    const std::string source = Fixture("many_args.c");
    const Output o = Tarnwick({"run", source, "--check", "--types",
                               "INTEGER, INTEGER, INTEGER, INTEGER, INTEGER, INTEGER, INTEGER, INTEGER, FLOAT, STRING",
                               "0", "1", "2", "3", "4", "5", "6", "7", "10", "abc"});
    ASSERT_EQ(o.exitCode, 0) << o.out << o.err;
    EXPECT_TRUE(Has(o.out, "argument 1 INTEGER: 31\n")) << o.out;  // 1+...+7 and the length byte 3
    EXPECT_TRUE(Has(o.out, "argument 9 FLOAT: 1.5\n")) << o.out;
    EXPECT_TRUE(Has(o.out, "argument 10 STRING: \"Xbc\"\n")) << o.out;
    EXPECT_TRUE(Has(o.out, "--check: the same results")) << o.out;
}

TEST_F(RunCommand, ArgumentsComeFromTheCallFormatOfTheWholeDeclaration) {
    // Ten parameters on one line of more than 99 characters: all ten are in the call format.
    const std::string ten = Fixture("ten_args.c");
    const Output all = Tarnwick({"run", ten, "1", "2", "3", "4", "5", "6", "7", "8", "9", "0"});
    ASSERT_EQ(all.exitCode, 0) << all.out << all.err;
    EXPECT_TRUE(Has(all.out, "argument 10 INTEGER: 45\n")) << all.out;
    // One left out is a null pointer, as MMBasic passes it: this one reads it.
    const Output nine = Tarnwick({"run", "ten_args_CSub.bas", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
    EXPECT_EQ(nine.exitCode, 1);
    EXPECT_TRUE(Has(nine.err, "note: CSUB ten_args takes 10 arguments (INTEGER, INTEGER, INTEGER")) << nine.err;
    EXPECT_TRUE(Has(nine.err, "argument 10 is not given and passed as a null pointer, as MMBasic does")) << nine.err;
    EXPECT_TRUE(Has(nine.err, "address 0x00000000: argument 10 was not given (null pointer)")) << nine.err;

    // The first parameter is typed like every other: "char *s" is a STRING.
    const Output text = Tarnwick({"run", Fixture("char_first.c"), "abc"});
    ASSERT_EQ(text.exitCode, 0) << text.out << text.err;
    EXPECT_TRUE(Has(text.out, "argument 1 STRING: \"Xbc\"\n")) << text.out;
}

// The argument types run takes come from main's own declaration, wherever and however it
// is written; a declaration that is not main's never gives them.
TEST_F(RunCommand, ArgumentTypesComeFromMainsOwnDeclaration) {
    struct Case {
        const char* what;
        const char* source;
        std::vector<std::string> values;
        std::vector<std::string> lines;  // expected in the output
    } cases[] = {
        {"a function whose name main's begins, declared first",
         "void main_helper(char *s, double *d);\nvoid main(long long *a) { *a += 1; }\n"
         "void main_helper(char *s, double *d) { *d = s[0]; }\n",
         {"41"},
         {"argument 1 INTEGER: 42\n"}},
        {"a prototype, then the definition over several lines",
         "void main(long long *a, double *x);\n/* main takes\n   char *s */\nvoid main(long long *a,\n"
         "          double *x)\n{\n    *x = *x * 2 + *a;\n}\n",
         {"3", "1.5"},
         {"argument 2 FLOAT: 6\n"}},
        {"a main that returns a value, with a call to another inside it",
         "long long twice(long long *n) { return *n * 2; }\n"
         "long long main(long long *a, char *s) { s[0] = 1; s[1] = 'A' + (char)twice(a); return 0; }\n",
         {"1", "x"},
         {"argument 2 STRING: \"C\"\n"}},
        {"a comment and a string that hold main's name with other parameters",
         "// void main(double *x)\nconst char *note = \"void main(char *s)\";\nvoid main(long long *a) { *a = -*a; }\n",
         {"5"},
         {"argument 1 INTEGER: -5\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tarnwick::test::WriteFile(dir_ / "decl.c", c.source);
        std::vector<std::string> args = {"run", "decl.c", "--"};
        args.insert(args.end(), c.values.begin(), c.values.end());
        const Output o = Tarnwick(args);
        ASSERT_EQ(o.exitCode, 0) << o.out << o.err;
        for (const std::string& line : c.lines) EXPECT_TRUE(Has(o.out, line)) << o.out << o.err;
    }
}

TEST_F(RunCommand, CheckFindsPositionDependence) {
    const Output o = Tarnwick({"run", Fixture("where.c"), "--check", "0"});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(std::regex_search(o.err, std::regex("error: position dependence: argument 1 \\(INTEGER\\) is \\d+ "
                                                    "when loaded at 0x24000000 but \\d+ at 0x24100024")))
        << o.err;
}

TEST_F(RunCommand, BasFilesBlocksAndArguments) {
    const std::string pair = Fixture("join_pair.bas");
    const Output second = Tarnwick({"run", pair, "--name", "second", "5", "hi"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_TRUE(Has(second.out, "argument 2 STRING: \"hi\"\n")) << second.out;

    const Output first = Tarnwick({"run", pair, "7"});
    EXPECT_EQ(first.exitCode, 1);
    EXPECT_TRUE(Has(first.err, "error: CSUB first has an undefined instruction at 0x24000004 (halfwords DE01 BF00)"))
        << first.err;

    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message;
    } cases[] = {
        {{"run", pair, "--name", "nope"}, 1, "error: the file holds no CSUB named nope (it holds first, Second)"},
        // An argument left out is a null pointer; one too many is a mistake.
        {{"run", pair, "--name", "second", "5"}, 0, "argument 2 is not given and passed as a null pointer"},
        {{"run", pair, "--name", "second", "5", "hi", "x"},
         2,
         "CSUB Second takes 2 arguments (INTEGER, STRING), 3 given"},
        {{"run", pair, "--name", "second", "five", "hi"}, 2, "argument 1: \"five\" is not an INTEGER"},
        {{"run", pair, "--types", "INTEGER, LONG", "1", "2"}, 2, "argument 2 is \"LONG\""},
        {{"run", Fixture("undefined.bas"), "1"}, 2, "CSUB BAD carries no call-format comment"},
        {{"run", pair, "--load-address", "0x24000002", "1"},
         2,
         "--load-address: 0x24000002 is not a multiple of 4: give a multiple of 4 from 0x08100000 to 0x081FFFFC or "
         "0x24000000 to 0x3FFFFFFC"},
        {{"run", pair, "--board", "picomite", "--load-address", "4", "1"},
         2,
         "--load-address: 0x00000004 is not where the PicoMite keeps a program"},
    };
    for (const Case& c : cases) {
        const Output o = Tarnwick(c.args);
        EXPECT_EQ(o.exitCode, c.code) << c.message << "\n" << o.err;
        EXPECT_TRUE(Has(o.err, c.message)) << o.err;
    }
}

// What the compiler leaves to libgcc runs on the board: MERGE writes the routines main
// reaches, just after it as linked, at whatever address the CSUB is loaded.
TEST_F(RunCommand, LibraryHelpersComputeTheRightValuesAtThreeLoadAddresses) {
    struct Case {
        const char* source;
        std::vector<std::string> values;
        std::vector<std::string> expected;
    } cases[] = {
        // 100 / 7 + 100 % 7 through __aeabi_ldivmod: the file of the examples
        {"div.c", {"100", "7", "0"}, {"argument 3 INTEGER: 16\n"}},
        // a negative divisor: the quotient rounds toward zero, the remainder takes the dividend's sign;
        // unsigned, 100 / (2^64 - 7) is 0; the shift is by 57; -2.75 truncates to -2, 7.5625 to 7
        {"helpers.c",
         {"100", "-7", "0", "0", "0", "0", "-2.75", "0"},
         {"argument 3 INTEGER: -14\n", "argument 4 INTEGER: 2\n", "argument 5 INTEGER: 0\n",
          "argument 6 INTEGER: -4035225266123964416\n", "argument 8 INTEGER: 5\n"}},
        // a negative dividend beyond 32 bits; unsigned, (2^64 - 9e9) / 7; doubles beyond 32 bits
        {"helpers.c",
         {"-9000000000", "7", "0", "0", "0", "0", "3e9", "0"},
         {"argument 3 INTEGER: -1285714285\n", "argument 4 INTEGER: -5\n", "argument 5 INTEGER: 2635249152101364516\n",
          "argument 6 INTEGER: 144114036005543372\n", "argument 8 INTEGER: 9000000003000000000\n"}},
    };
    for (const Case& c : cases) {
        const std::string source = std::string(c.source) == "div.c" ? Example(c.source) : Fixture(c.source);
        std::vector<std::string> args = {"run", source, "--check", "--"};
        args.insert(args.end(), c.values.begin(), c.values.end());
        const Output built = Tarnwick(args);
        ASSERT_EQ(built.exitCode, 0) << c.source << "\n" << built.out << built.err;
        EXPECT_EQ(built.err, "") << c.source;  // no call leaves the CSUB
        EXPECT_TRUE(Has(built.out, "--check: the same results with the CSUB loaded at 0x24100024\n")) << built.out;
        for (const std::string& line : c.expected) EXPECT_TRUE(Has(built.out, line)) << c.source << "\n" << built.out;

        const std::string bas = source.substr(0, source.size() - 2) + "_CSub.bas";
        EXPECT_TRUE(Has(ReadFile(dir_ / bas), "    '__aeabi_ldivmod\r\n")) << bas;
        args = {"run", bas, "--load-address", "0x30000000", "--"};
        args.insert(args.end(), c.values.begin(), c.values.end());
        const Output again = Tarnwick(args);
        ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
        for (const std::string& line : c.expected) EXPECT_TRUE(Has(again.out, line)) << again.out;
    }
}

// The words of the block "CSUB <name>" in a .bas file, from its line to END CSUB.
std::string BlockText(const std::string& bas, const std::string& name) {
    const std::size_t begin = bas.find("CSUB " + name);
    if (begin == std::string::npos) return "";
    const std::size_t words = bas.find("\r\n", begin);
    return bas.substr(words, bas.find("END CSUB", begin) - words);
}

TEST_F(RunCommand, JoinBlockCarriesWhatItsFunctionCalls) {
    const std::string source = Fixture("join_calls.c");
    const Output join = Tarnwick({"join", source});
    ASSERT_EQ(join.exitCode, 0) << join.out << join.err;
    EXPECT_EQ(join.err, "");  // no call leaves its block
    const std::string bas = ReadFile(dir_ / "join_calls_CSub.bas");
    const std::string scaled = BlockText(bas, "scaled");
    // The function first, so that MMBasic enters the block at it; then the static helper
    // and the libgcc routines.
    EXPECT_TRUE(scaled.starts_with("\r\n    00000000\r\n    ")) << scaled;
    EXPECT_TRUE(Has(scaled, "    'half\r\n")) << scaled;
    EXPECT_TRUE(Has(scaled, "    '__aeabi_ldivmod\r\n")) << scaled;
    EXPECT_TRUE(Has(scaled, "    '__aeabi_d2lz\r\n")) << scaled;

    struct Case {
        std::vector<std::string> values;
        const char* expected;
    } cases[] = {
        {{"-100", "7", "-2.5", "0"}, "argument 4 INTEGER: -9\n"},                 // -50 / 7 - 2
        {{"9000000000", "-3", "1e10", "0"}, "argument 4 INTEGER: 8500000000\n"},  // -1.5e9 + 1e10
    };
    for (const Case& c : cases) {
        for (const char* load : {"0x24000000", "0x30000000"}) {
            std::vector<std::string> args = {"run", "join_calls_CSub.bas", "--name", "scaled", "--load-address", load,
                                             "--"};
            args.insert(args.end(), c.values.begin(), c.values.end());
            const Output o = Tarnwick(args);
            ASSERT_EQ(o.exitCode, 0) << o.out << o.err;
            EXPECT_TRUE(Has(o.out, c.expected)) << load << "\n" << o.out;
        }
    }
    // A block whose function calls nothing is the one it was before blocks were linked
    // with what they call: the same as without a section per function. Without one, the
    // block of scaled could not hold what it calls: the file is refused, naming it.
    const std::string bump = BlockText(bas, "bump");
    ASSERT_FALSE(bump.empty()) << bas;
    EXPECT_FALSE(Has(bump, "    '")) << bump;
    const std::string noSections =
        "-c -mcpu=cortex-m7 -mfpu=fpv5-d16 -mfloat-abi=hard -mthumb -Wall -Wno-main -O0 -fPIC -I.";
    const Output refused = Tarnwick({"join", source, "--compiler-options", noSections});
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_TRUE(Has(refused.err, "join_calls.c:10: error: scaled refers to __aeabi_d2lz")) << refused.err;
    tarnwick::test::WriteFile(dir_ / "bump_alone.c", "void bump(long long *a)\n{\n    *a = *a + 1;\n}\n");
    const Output alone = Tarnwick({"join", "bump_alone.c", "--compiler-options", noSections});
    ASSERT_EQ(alone.exitCode, 0) << alone.err;
    EXPECT_EQ(BlockText(ReadFile(dir_ / "bump_alone_CSub.bas"), "bump"), bump);
    const Output bumped = Tarnwick({"run", "join_calls_CSub.bas", "--name", "bump", "41"});
    EXPECT_TRUE(Has(bumped.out, "argument 1 INTEGER: 42\n")) << bumped.out << bumped.err;
}

}  // namespace
