// The boards end to end: the real arm-none-eabi toolchain builds the bundled board
// examples with each board's options, tarnwick run calls them on the board's core with
// the firmware's function table behind them, and tarnwick where maps an address the
// board would print back to the function.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "csub/elf_image.h"
#include "emu/csub_values.h"
#include "support.h"

namespace tarnwick::test {
namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Copies examples/<folder>/* into the test's folder.
void CopyExamples(const TempFolder& dir, const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(fs::path(TARNWICK_SOURCE_DIR) / "examples" / folder))
        fs::copy_file(entry.path(), dir.Path() / entry.path().filename(), fs::copy_options::overwrite_existing);
}

// The build attributes the compiler wrote into the ELF file (.ARM.attributes), as bytes.
std::string Attributes(const fs::path& elf) {
    const auto image = ElfImage::Load(elf.string());
    if (!image) return "cannot load: " + image.Error().message;
    const auto index = image->FindSection(".ARM.attributes");
    if (!index) return "no .ARM.attributes";
    const auto bytes = image->SectionBytes(*index);
    return std::string(bytes.begin(), bytes.end());
}

TEST(BoardRun, EachBoardBuildsForItsCoreAndPrintsThroughTheFunctionTable) {
    struct Case {
        const char* board;
        const char* examples;
        // Tag_CPU_name then Tag_CPU_arch (ARMv6S-M 12, ARMv7E-M 13, ARMv8-M.mainline 17).
        std::string cpuTags;
        const char* loadedAt;
        const char* greeting;
    } cases[] = {
        // The CMM2 is the default: no --board at all.
        {nullptr, "cmm2",
         std::string("\x05"
                     "7E-M\0\x06\x0D",
                     8),
         "words at 0x24000000", "Hello, Maxi! sin(1) = 0.841\r\n"},
        {"picomite", "picomite",
         std::string("\x05"
                     "6S-M\0\x06\x0C",
                     8),
         "words at 0x10080000", "Hello, Maxi!\r\n"},
        {"picomite-rp2350", "picomite",
         std::string("\x05"
                     "8-M.MAIN\0\x06\x11",
                     12),
         "words at 0x10100000", "Hello, Maxi!\r\n"},
    };
    for (const Case& c : cases) {
        TempFolder dir("board-hello");
        CopyExamples(dir, c.examples);
        std::vector<std::string> merge = {"merge", "hello.c"};
        if (c.board) merge.insert(merge.end(), {"--board", c.board});
        const CliRun built = RunTarnwick(dir.Path(), merge);
        ASSERT_EQ(built.exitCode, 0) << c.examples << "\n" << built.out << built.err;
        EXPECT_EQ(built.err, "") << "no warning for the board's own options";
        EXPECT_TRUE(Has(Attributes(dir.Path() / "hello.elf"), c.cpuTags)) << c.examples;

        // The greeting's string literals travel with the code: the same text at a second address.
        std::vector<std::string> run = {"run", "hello_CSub.bas", "--check", "Maxi"};
        if (c.board) run.insert(run.end(), {"--board", c.board});
        const CliRun ran = RunTarnwick(dir.Path(), run);
        ASSERT_EQ(ran.exitCode, 0) << ran.out << ran.err;
        EXPECT_TRUE(Has(ran.out, c.loadedAt)) << ran.out;
        EXPECT_TRUE(Has(ran.out, c.greeting)) << ran.out;
        EXPECT_TRUE(Has(ran.out, "--check: the same results")) << ran.out;
    }
}

// The const-table example gives the CRC every zip tool gives, on every board, at every
// level, and the same at a second load address.
TEST(BoardRun, TheCrcExampleReadsItsTableOnEveryBoard) {
    TempFolder dir("board-crc");
    fs::copy_file(fs::path(TARNWICK_SOURCE_DIR) / "examples" / "crc32.c", dir.Path() / "crc32.c");
    for (const char* board : {"cmm2", "picomite", "picomite-rp2350"}) {
        const CliRun r = RunTarnwick(dir.Path(), {"run", "crc32.c", "--board", board, "--check", "123456789", "0"});
        ASSERT_EQ(r.exitCode, 0) << board << "\n" << r.out << r.err;
        EXPECT_TRUE(Has(r.out, "argument 2 INTEGER: 3421780262\n")) << board << "\n" << r.out;  // 0xCBF43926
        EXPECT_TRUE(Has(r.out, "--check: the same results")) << r.out;
    }
}

// The RP2040 has no FPU: every double operation is a library routine, the division ours.
TEST(BoardRun, DoublesOnTheRp2040ComputeAsOnThePc) {
    TempFolder dir("board-doubles");
    WriteFile(dir.Path() / "dbl.c",
              "void main(double *a, double *b, double *sum, double *product, double *quotient, long long *facts)\n"
              "{\n"
              "    *sum = *a + *b;\n"
              "    *product = *a * *b - *sum;\n"
              "    *quotient = *a / *b;\n"
              "    long long whole = (long long)*quotient;\n"
              "    int small = (int)(*a * 3.5);\n"
              "    *facts = (*a < *b) + 2 * (*a >= *b) + 4 * (*a == *b) + 8 * whole + 1000 * small +\n"
              "             100000 * (long long)(double)whole;\n"
              "}\n");
    struct Case {
        double a, b;
    } cases[] = {{-7.25, 0.3}, {5, 5}, {1e-300, 3e10}, {-0.0, 1e-310}, {123456789.5, -0.001}};
    for (const char* level : {"-O0", "-O2"}) {
        const std::string options =
            std::string("-c -mcpu=cortex-m0plus -mthumb -mfloat-abi=soft -ffunction-sections ") + level + " -fPIE -I.";
        for (const Case& c : cases) {
            const double sum = c.a + c.b, product = c.a * c.b - sum, quotient = c.a / c.b;
            const long long whole = static_cast<long long>(quotient);
            const long long facts = (c.a < c.b) + 2 * (c.a >= c.b) + 4 * (c.a == c.b) + 8 * whole +
                                    1000 * static_cast<int>(c.a * 3.5) +
                                    100000 * static_cast<long long>(static_cast<double>(whole));
            auto text = [](double v) { return emu::FormatValue(emu::CsubValue::Float(v)); };
            std::ostringstream a, b;
            a.precision(17);
            b.precision(17);
            a << c.a;
            b << c.b;
            const CliRun r = RunTarnwick(dir.Path(), {"run", "dbl.c", "--board", "picomite", "--compiler-options",
                                                      options, "--check", "--", a.str(), b.str(), "0", "0", "0", "0"});
            ASSERT_EQ(r.exitCode, 0) << level << " " << a.str() << " " << b.str() << "\n" << r.out << r.err;
            for (const std::string& line :
                 {"argument 3 FLOAT: " + text(sum), "argument 4 FLOAT: " + text(product),
                  "argument 5 FLOAT: " + text(quotient), "argument 6 INTEGER: " + std::to_string(facts)})
                EXPECT_TRUE(Has(r.out, line + "\n"))
                    << level << " " << a.str() << " / " << b.str() << ": " << line << "\n"
                    << r.out;
            EXPECT_TRUE(Has(r.out, "--check: the same results")) << r.out;
        }
    }
}

// The saved board picks the options unless options were chosen: the settings file always
// holds options, and its CMM2 defaults must not pin the PicoMite to the Cortex-M7.
TEST(BoardRun, SavedBoardAndWhichOptionsWin) {
    TempFolder dir("board-saved");
    CopyExamples(dir, "picomite");
    const std::string m0 = "6S-M", m33 = "8-M.MAIN", m7 = "7E-M";
    ASSERT_EQ(RunTarnwick(dir.Path(), {"config", "set", "csub-name", "HELLO"}).exitCode, 0);  // CMM2 defaults saved
    const std::string settings = ReadFile(dir.Path() / "KVELLConfig.txt");
    const CliRun saved = RunTarnwick(dir.Path(), {"config", "set", "board", "picomite"});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_EQ(ReadFile(dir.Path() / "TarnwickBoard.txt"), "picomite\n");
    EXPECT_EQ(ReadFile(dir.Path() / "KVELLConfig.txt"), settings) << "the Windows tool's file is not touched";
    EXPECT_TRUE(Has(RunTarnwick(dir.Path(), {"config"}).out, "board = picomite\n"));

    struct Step {
        std::vector<std::string> args;
        std::string cpuName;  // in the ELF file's attributes
        const char* warning;  // "" for none
    } steps[] = {
        // The saved board, the saved CMM2 defaults: the board's own options.
        {{"merge", "hello.c"}, m0, ""},
        // --board for this run only.
        {{"merge", "hello.c", "--board", "picomite-rp2350"}, m33, ""},
        {{"merge", "hello.c", "--board", "cmm2"}, m7, ""},
        // Options given on the command line win, with a word when they are another core's.
        {{"merge", "hello.c", "--compiler-options", "-c -mcpu=cortex-m7 -mthumb -mfloat-abi=soft -fPIC -I."},
         m7,
         "warning: the compiler options build for -mcpu=cortex-m7, not for the Cortex-M0+ of the PicoMite"},
        // Saved options that differ from the CMM2's defaults win too.
        {{"config", "set", "compiler-options", "-c -mcpu=cortex-m33 -mthumb -ffunction-sections -O1 -fPIC -I."},
         "",
         ""},
        {{"merge", "hello.c", "--board", "picomite-rp2350"}, m33, ""},
        {{"merge", "hello.c"}, m33, "warning: the saved compiler options build for -mcpu=cortex-m33"},
    };
    for (const Step& step : steps) {
        fs::remove(dir.Path() / "hello.elf");
        const CliRun r = RunTarnwick(dir.Path(), step.args);
        ASSERT_EQ(r.exitCode, 0) << step.args.back() << "\n" << r.out << r.err;
        if (*step.warning) {
            EXPECT_TRUE(Has(r.err, step.warning)) << r.err;
        } else {
            EXPECT_FALSE(Has(r.err, "warning")) << r.err;
        }
        if (!step.cpuName.empty()) {
            EXPECT_TRUE(Has(Attributes(dir.Path() / "hello.elf"), "\x05" + step.cpuName + '\0')) << step.args.back();
        }
    }
    // Forgetting the board goes back to the CMM2.
    EXPECT_EQ(RunTarnwick(dir.Path(), {"config", "reset", "board"}).out, "board = cmm2\n");
    EXPECT_FALSE(fs::exists(dir.Path() / "TarnwickBoard.txt"));
}

TEST(BoardRun, TourCallsEveryPicoMiteRoutine) {
    // The same sums on both PicoMites: soft float on the RP2040, softfp on the RP2350.
    for (const char* board : {"picomite", "picomite-rp2350"}) {
        TempFolder dir("board-tour");
        CopyExamples(dir, "picomite");
        const CliRun r = RunTarnwick(dir.Path(), {"run", "tour.c", "--board", board, "--input", "ab", "7", "0"});
        ASSERT_EQ(r.exitCode, 0) << board << "\n" << r.out << r.err;
        EXPECT_TRUE(Has(r.out,
                        "> k=2\r\nr=42\r\na=8000\r\ns=6000\r\nm=49000\r\nd=1750\r\nc=1\r\ni=3\r\nS=657\r\nC=754\r\n"
                        "q=2646\r\nt=142\r\np=49000\r\n"))
            << board << "\n"
            << r.out;
        EXPECT_TRUE(Has(r.out, "argument 2 FLOAT: 2.6457513110645907\n")) << r.out;
        EXPECT_TRUE(Has(r.out, "uSec waited: 1500 microseconds")) << r.out;
        EXPECT_FALSE(Has(r.err, "never freed")) << "GetTempMemory's block is the firmware's to free\n" << r.err;
    }
}

TEST(BoardRun, ThumbTwoOnTheRp2040IsAnUndefinedInstruction) {
    TempFolder dir("board-thumb2");
    fs::copy_file(fs::path(TARNWICK_SOURCE_DIR) / "examples" / "add.c", dir.Path() / "add.c");
    // Built for the Cortex-M3 (Thumb-2: ldrd, adc.w) but run on the PicoMite's Cortex-M0+.
    const CliRun r =
        RunTarnwick(dir.Path(), {"run", "add.c", "--board", "picomite", "--compiler-options",
                                 "-c -mcpu=cortex-m3 -mthumb -ffunction-sections -O0 -fPIC -I.", "1", "2", "0"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_TRUE(Has(r.err,
                    "warning: the compiler options build for -mcpu=cortex-m3, not for the Cortex-M0+ of the "
                    "PicoMite (-mcpu=cortex-m0plus)"))
        << r.err;
    EXPECT_TRUE(
        std::regex_search(r.err, std::regex("error: main has an undefined instruction at 0x1008[0-9A-F]{4} "
                                            "\\(halfwords [0-9A-F]{4} [0-9A-F]{4}\\): a 32-bit Thumb-2 "
                                            "instruction, which the Cortex-M0\\+ of the PicoMite does not have")))
        << r.err;
    // The same code runs on the RP2350's Cortex-M33, which has Thumb-2.
    const CliRun m33 = RunTarnwick(dir.Path(), {"run", "add_CSub.bas", "--board", "picomite-rp2350", "1", "2", "0"});
    EXPECT_EQ(m33.exitCode, 0) << m33.out << m33.err;
    EXPECT_TRUE(Has(m33.out, "argument 3 INTEGER: 3\n")) << m33.out;
}

TEST(BoardRun, ErrorAndAFunctionTableEntryNotServedEndTheRun) {
    TempFolder dir("board-error");
    CopyExamples(dir, "picomite");
    WriteFile(dir.Path() / "check.c",
              "#include \"picomite.h\"\n"
              "void main(long long *a) {\n"
              "    char m[4] = {'b', 'a', 'd', 0};\n"
              "    if (*a < 0) error(m);\n"
              "    if (*a > 9) PICO_ROUTINE(0xE0, void (*)(void))();\n"
              "    *a = 1;\n"
              "}\n");
    const CliRun error = RunTarnwick(dir.Path(), {"run", "check.c", "--board", "picomite", "--", "-1"});
    EXPECT_EQ(error.exitCode, 1);
    EXPECT_TRUE(Has(error.out, "Error : bad\n")) << error.out;
    EXPECT_TRUE(Has(error.err, "error: main ends the program through error(): the board prints \"Error : bad\""))
        << error.err;
    const CliRun unserved = RunTarnwick(dir.Path(), {"run", "check_CSub.bas", "--board", "picomite", "10"});
    EXPECT_EQ(unserved.exitCode, 1);
    EXPECT_TRUE(Has(unserved.err, "entry 0xE0 of the function table")) << unserved.err;
    // A call table the firmware does not have at the board's address: --call-table moves it.
    const CliRun moved =
        RunTarnwick(dir.Path(), {"run", "check_CSub.bas", "--board", "picomite", "--call-table", "0x10000400", "0"});
    EXPECT_EQ(moved.exitCode, 0) << moved.err;
}

TEST(BoardRun, WhereMapsAFaultAddressToFunctionOffsetAndLine) {
    TempFolder dir("board-where");
    CopyExamples(dir, "picomite");
    // A store through a null pointer: on the board it faults.
    WriteFile(dir.Path() / "count.c",
              "static void twice(long long *a) { *a *= 2; }\n"
              "void main(long long *a)\n"
              "{\n"
              "    twice(a);\n"
              "    *(volatile long long *)0 = *a;\n"
              "}\n");
    const CliRun run =
        RunTarnwick(dir.Path(), {"run", "count.c", "--board", "picomite", "--compiler-options",
                                 "-c -mcpu=cortex-m0plus -mthumb -g -ffunction-sections -O0 -fPIC -I.", "3"});
    ASSERT_EQ(run.exitCode, 1) << run.out << run.err;
    std::smatch pc;
    ASSERT_TRUE(std::regex_search(run.err, pc,
                                  std::regex("main writes address 0x00000000.*\\(instruction at "
                                             "0x(1008[0-9A-F]{4})\\)")))
        << run.err;

    // The fault's PC as the board prints it, with the CSUB's base from PEEK(CFUNADDR count).
    const CliRun where =
        RunTarnwick(dir.Path(), {"where", "PC=" + pc[1].str(), "count.c", "--board", "picomite", "--base", "10080000"});
    ASSERT_EQ(where.exitCode, 0) << where.out << where.err;
    EXPECT_TRUE(std::regex_search(where.out, std::regex("^0x" + pc[1].str() +
                                                        " is main \\+ 0x[0-9A-F]+ in CSUB count "
                                                        "\\(0x10080000 \\+ 0x[0-9A-F]+\\)\n")))
        << where.out;
    EXPECT_TRUE(Has(where.out, "section .text + 0x")) << where.out;
    EXPECT_TRUE(std::regex_search(where.out, std::regex("source: main at .*count\\.c:5"))) << where.out;
    // The same place as one JSON document, read by Python's parser.
    const CliRun json = RunTarnwick(
        dir.Path(), {"where", "PC=" + pc[1].str(), "count.c", "--board", "picomite", "--base", "10080000", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const CliRun fields = test::ParsedJson(
        dir.Path(), json.out,
        "print(d['address'], d['csub'], d['base'], d['function'], d['base'] < d['address'],\n"
        "      int(d['address'], 16) - int(d['base'], 16) == d['offset'], [s['name'] for s in d['sections']],\n"
        "      os.path.basename(d['file']), d['line'], os.path.basename(d['elf']), d['notes'])\n");
    EXPECT_EQ(fields.exitCode, 0) << fields.err << json.out;
    EXPECT_EQ(fields.out, "0x" + pc[1].str() + " count 0x10080000 main True True ['.text'] count.c 5 count.elf []\n")
        << json.out;

    // The CSUB elsewhere in flash: the same place, from the .bas file alone.
    const std::uint32_t at = std::stoul(pc[1].str(), nullptr, 16) - 0x10080000 + 0x10012340;
    char moved[16];
    std::snprintf(moved, sizeof moved, "%08X", at);
    const CliRun bas = RunTarnwick(dir.Path(), {"where", moved, "count_CSub.bas", "--base", "0x10012340"});
    ASSERT_EQ(bas.exitCode, 0) << bas.err;
    EXPECT_TRUE(Has(bas.out, " is main + ")) << bas.out;

    // A PC outside the CSUB (in the firmware) says so.
    const CliRun outside = RunTarnwick(dir.Path(), {"where", "100002D4", "count_CSub.bas", "--base", "10080000"});
    EXPECT_EQ(outside.exitCode, 1);
    EXPECT_TRUE(Has(outside.err, "is not in CSUB count")) << outside.err;
}

}  // namespace
}  // namespace tarnwick::test
