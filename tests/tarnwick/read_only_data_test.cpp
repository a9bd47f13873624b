// C as people write it, built by the real toolchain: read-only data that travels with the
// code (checked against arm-none-eabi-objcopy, not against our own reading of the ELF
// file), library routines from the C library, assembler sources, and what cannot work
// refused by name with the way out.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "support.h"

namespace tarnwick::test {
namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The words of each CSUB block of a .bas text, by block name, offset word included.
std::map<std::string, std::vector<std::uint32_t>> BlockWords(const std::string& bas) {
    std::map<std::string, std::vector<std::uint32_t>> blocks;
    std::istringstream lines(bas);
    std::string line, name;
    while (std::getline(lines, line)) {
        if (line.starts_with("CSUB ")) {
            name = line.substr(5, line.find_first_of("' \r", 5) - 5);
            blocks[name];
            continue;
        }
        if (line.starts_with("END CSUB")) name.clear();
        if (name.empty() || line.find('\'') != std::string::npos) continue;
        std::istringstream words(line);
        std::string word;
        while (words >> word) blocks[name].push_back(static_cast<std::uint32_t>(std::stoul(word, nullptr, 16)));
    }
    return blocks;
}

std::vector<std::uint32_t> WordsOfFile(const std::string& bytes) {
    std::vector<std::uint32_t> words((bytes.size() + 3) / 4, 0);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        words[i / 4] |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * (i % 4));
    return words;
}

const char* const kBoards[] = {"cmm2", "picomite", "picomite-rp2350"};

// MERGE of code with a literal, a const table and a -O2 switch table: after the offset
// word, the block is the linked code and data as objcopy lays them out, byte for byte.
TEST(ReadOnlyData, TravelsAfterTheCodeAtItsLinkedOffsetOnEveryBoard) {
    for (const char* board : kBoards) {
        SCOPED_TRACE(board);
        const TempFolder tmp("rodata-merge");
        WriteFile(tmp.Path() / "tables.c",
                  "static const unsigned short squares[6] = {0, 1, 4, 9, 16, 25};\n"
                  "static int kind(int x) { switch (x) { case 0: return 7; case 1: return 3; case 2: return 9;\n"
                  "  case 3: return 1; case 4: return 12; case 5: return 5; default: return 0; } }\n"
                  "void main(long long *a, char *s) {\n"
                  "    const char *greeting = \"Hello\";\n"
                  "    for (int i = 0; i < 5; i++) s[i + 1] = greeting[i];\n"
                  "    s[0] = 5;\n"
                  "    *a = squares[*a % 6] + kind((int)*a);\n"
                  "}\n");
        const CliRun run = RunTarnwick(tmp.Path(), {"merge", "tables.c", "--board", board});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
        const std::string bas = ReadFile(tmp.Path() / "tables_CSub.bas");
        EXPECT_TRUE(Has(bas, "\r\n    '.rodata\r\n    ")) << bas;

        const CliRun copied = RunProgram(tmp.Path(), {"arm-none-eabi-objcopy", "-O", "binary", "-j", ".text", "-j",
                                                      ".rodata", "tables.elf", "tables.bin"});
        ASSERT_EQ(copied.exitCode, 0) << copied.err;
        std::vector<std::uint32_t> expected = WordsOfFile(ReadFile(tmp.Path() / "tables.bin"));
        const std::vector<std::uint32_t> words = BlockWords(bas)["tables"];
        ASSERT_FALSE(words.empty()) << bas;
        EXPECT_EQ(std::vector<std::uint32_t>(words.begin() + 1, words.end()), expected);
    }
}

// JOIN links each block with -fdata-sections and --gc-sections: a block takes only the
// tables its function reads, and a block that reads none is its function alone.
TEST(ReadOnlyData, EachJoinBlockCarriesOnlyWhatItsFunctionReads) {
    const TempFolder tmp("rodata-join");
    WriteFile(tmp.Path() / "parts.c",
              "static const unsigned int big[64] = {1, 2, 3};\n"
              "static const unsigned int small[2] = {0xCAFEF00D, 0x0BADBEEF};\n"
              "void first(long long *a) { *a = big[*a & 63]; }\n"
              "void second(long long *a) { *a = small[*a & 1]; }\n"
              "void third(long long *a) { *a += 1; }\n");
    const CliRun run = RunTarnwick(tmp.Path(), {"join", "parts.c"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string bas = ReadFile(tmp.Path() / "parts_CSub.bas");
    auto blocks = BlockWords(bas);
    auto holds = [](const std::vector<std::uint32_t>& words, std::uint32_t w) {
        return std::find(words.begin(), words.end(), w) != words.end();
    };
    EXPECT_TRUE(holds(blocks["second"], 0xCAFEF00D)) << bas;
    EXPECT_FALSE(holds(blocks["first"], 0xCAFEF00D)) << bas;
    EXPECT_GE(blocks["first"].size(), 64u) << bas;
    EXPECT_LT(blocks["second"].size(), 40u) << "the 64 words of big stay out\n" << bas;
    const std::size_t third = bas.find("CSUB third");
    ASSERT_NE(third, std::string::npos);
    EXPECT_EQ(bas.substr(third, bas.find("END CSUB", third) - third).find("'.rodata"), std::string::npos) << bas;
}

// What cannot work wherever the board puts the CSUB is refused (status 1, no .bas file),
// each naming the variable or table and the way out.
TEST(ReadOnlyData, WhatCannotTravelIsRefusedByNameWithTheWayOut) {
    struct Case {
        const char* what;
        const char* board;
        const char* source;
        std::vector<std::string> said;
    } cases[] = {
        {"a table of string pointers",
         "picomite",
         "static const char *const names[] = {\"red\", \"green\"};\n"
         "void main(char *s, long long *i) { const char *n = names[*i & 1]; s[0] = 1; s[1] = n[0]; }\n",
         {"names is a table of pointers", "store offsets or indices instead of pointers, or use a switch"}},
        {"a table of functions",
         "cmm2",
         "static void up(long long *a) { *a += 1; }\nstatic void down(long long *a) { *a -= 1; }\n"
         "static void (*const steps[])(long long *) = {up, down};\n"
         "void main(long long *a, long long *i) { steps[*i & 1](a); }\n",
         {"steps is a table of pointers"}},
        {"a constant reached through the global offset table",
         "cmm2",
         "const int limits[3] = {10, 20, 30};\nvoid main(long long *a) { *a = limits[*a % 3]; }\n",
         {"main reaches limits through the global offset table", "make limits static, or build with -fPIE"}},
        {"writable globals",
         "picomite-rp2350",
         "static int calls; int total = 3;\nvoid main(long long *a) { calls++; total += *a; *a = calls + total; }\n",
         {"main uses calls (in .bss) and total (in .data), which are writable",
          "keep state in the CSUB's arguments, in memory from GetMemory, or in the firmware's CFuncRam"}},
        {"a C library routine that keeps state",
         "cmm2",
         "#include <string.h>\n"
         "void main(char *s, long long *n) { char b[40]; memcpy(b, s + 1, s[0]); b[(int)s[0]] = 0;\n"
         "  *n = strtok(b, \" \") != 0; }\n",
         {"strtok is a library routine built to run at one fixed address", "_impure_ptr"}},
        {"a routine that needs an operating system",
         "picomite",
         "#include <stdio.h>\nvoid main(char *s, long long *n) { sprintf(s + 1, \"%d\", (int)*n); }\n",
         {"_sbrk", "system call", "MMPrintString"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder tmp("rodata-refused");
        WriteFile(tmp.Path() / "refused.c", c.source);
        const CliRun run = RunTarnwick(tmp.Path(), {"merge", "refused.c", "--board", c.board});
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        for (const std::string& part : c.said) EXPECT_TRUE(Has(run.err, part)) << part << "\n" << run.err;
        EXPECT_FALSE(fs::exists(tmp.Path() / "refused_CSub.bas"));
    }
}

// A memset of the user's own, built at -O2: gcc turns its loop into a call of memset,
// itself. Refused with the option that stops gcc; with it, the CSUB is written.
TEST(ReadOnlyData, AMemsetThatCallsItselfIsRefusedWithTheWayOut) {
    const TempFolder tmp("memset-self");
    WriteFile(tmp.Path() / "own.c",
              "#include <stddef.h>\n"
              "void *memset(void *s, int c, size_t n) { unsigned char *p = s; while (n--) *p++ = (unsigned char)c;"
              " return s; }\n"
              "void main(long long *a) { char b[40]; memset(b, 1, sizeof b); *a = b[3]; }\n");
    const std::string options =
        "-c -mcpu=cortex-m7 -mthumb -mfloat-abi=hard -mfpu=fpv5-d16 -ffunction-sections -O2 -fPIC";
    const CliRun refused = RunTarnwick(tmp.Path(), {"merge", "own.c", "--compiler-options", options});
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_TRUE(Has(refused.err, "memset calls itself (")) << refused.err;
    EXPECT_TRUE(Has(refused.err, "add -fno-tree-loop-distribute-patterns")) << refused.err;
    const CliRun fixed = RunTarnwick(
        tmp.Path(), {"merge", "own.c", "--compiler-options", options + " -fno-tree-loop-distribute-patterns"});
    EXPECT_EQ(fixed.exitCode, 0) << fixed.err;
}

// JOIN writes global functions only: a weak one of the user's is said, not dropped silently.
TEST(ReadOnlyData, JoinSaysWhyAWeakFunctionHasNoBlock) {
    const TempFolder tmp("join-weak");
    WriteFile(tmp.Path() / "wk.c",
              "__attribute__((weak)) void bump(long long *a) { *a += 1; }\nvoid twice(long long *a) { *a *= 2; }\n");
    const CliRun run = RunTarnwick(tmp.Path(), {"join", "wk.c"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Has(run.err, "warning: bump is weak (__attribute__((weak))): JOIN writes only global functions"))
        << run.err;
    EXPECT_FALSE(Has(ReadFile(tmp.Path() / "wk_CSub.bas"), "CSUB bump"));
}

// An unused writable variable costs nothing on the board: a warning, and the CSUB.
TEST(ReadOnlyData, WritableDataNothingUsesStaysAWarning) {
    const TempFolder tmp("rodata-unused");
    WriteFile(tmp.Path() / "spare.c", "int spare = 4;\nvoid main(long long *a) { *a *= 2; }\n");
    const CliRun run = RunTarnwick(tmp.Path(), {"merge", "spare.c"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Has(run.err, "warning: section .data holds 4 bytes")) << run.err;
    EXPECT_TRUE(fs::exists(tmp.Path() / "spare_CSub.bas"));
}

// Assembler sources build like C; a function without .size would be an empty CSUB.
TEST(AssemblerSource, BuildsAndAFunctionWithoutSizeIsRefused) {
    const std::string body =
        "    .syntax unified\n    .thumb\n    .text\n    .global main\n    .type main, %function\n"
        "main:\n    ldr r1, [r0]\n    adds r1, r1, #1\n    str r1, [r0]\n    bx lr\n";
    for (const char* name : {"inc.s", "inc.S"}) {
        SCOPED_TRACE(name);
        const TempFolder tmp("asm");
        WriteFile(tmp.Path() / name, body + "    .size main, .-main\n");
        const CliRun good = RunTarnwick(tmp.Path(), {"merge", name});
        EXPECT_EQ(good.exitCode, 0) << good.err;
        EXPECT_TRUE(Has(good.err, "warning: ")) << "no call-format comment without a C source\n" << good.err;
        EXPECT_TRUE(Has(ReadFile(tmp.Path() / "inc_CSub.bas"), "    'main\r\n    ")) << good.out;

        WriteFile(tmp.Path() / name, body);
        const CliRun sizeless = RunTarnwick(tmp.Path(), {"merge", name});
        EXPECT_EQ(sizeless.exitCode, 1) << sizeless.err;
        EXPECT_TRUE(Has(sizeless.err, "main has no size")) << sizeless.err;
        EXPECT_TRUE(Has(sizeless.err, ".size main, .-main")) << sizeless.err;
    }
}

}  // namespace
}  // namespace tarnwick::test
