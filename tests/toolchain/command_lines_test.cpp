// Splitting option strings the way the Windows C run-time splits a command line,
// and the argument lists of the direct build.
#include "toolchain/command_lines.h"

#include <gtest/gtest.h>

#include "toolchain/direct_build.h"

namespace tarnwick {
namespace {

TEST(SplitWindowsCommandLine, FollowsTheRunTimeRules) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"-c -O0  -fPIC\t-I.", {"-c", "-O0", "-fPIC", "-I."}},
        {"", {}},
        {"   ", {}},
        {"\"-DNAME=two words\" -o", {"-DNAME=two words", "-o"}},
        {"-I\"C:\\My Files\\inc\"", {"-IC:\\My Files\\inc"}},  // quotes may start inside an argument
        {"a\\\\b c\\d", {"a\\\\b", "c\\d"}},                   // backslashes not before a quote stay
        {"\"a\\\\\" b", {"a\\", "b"}},                         // 2n backslashes + quote: n, and the quote closes
        {"a\\\"b", {"a\"b"}},                                  // 2n+1 backslashes + quote: a literal quote
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},                // "" inside quotes is a literal quote
        {"\"unterminated text", {"unterminated text"}},
        {"\"\"", {""}},  // an empty quoted argument
    };
    for (const Case& c : cases) EXPECT_EQ(SplitWindowsCommandLine(c.line), c.args) << c.line;
}

TEST(DirectBuild, ArgumentsMatchTheBatchFileLines) {
    DirectBuild build;
    build.inputs = {"/opt/arm/bin/", "-c -O0 \"-DX=a b\"", "-n -T arm-gcc-link.ld -o", "/home/me/cmm2/", "blink"};
    build.sep = '/';
    build.linkerScriptFolder = "/opt/arm/bin/";
    // The compile runs in the source's folder (so that -I. means it), the compiler named
    // by its full path.
    EXPECT_EQ(CompileArguments(build),
              (std::vector<std::string>{"/opt/arm/bin/arm-none-eabi-gcc", "-c", "-O0", "-DX=a b",
                                        "/home/me/cmm2/blink.c", "-o", "/home/me/cmm2/blink.o"}));
    EXPECT_EQ(CompileFolder(build), "/home/me/cmm2/");
    // The link keeps its relocations, which the conversion reads: --emit-relocs, before the
    // options (which end in -o and the output file's place).
    EXPECT_EQ(LinkArguments(build),
              (std::vector<std::string>{"bin/arm-none-eabi-ld", "-L", "/opt/arm/bin/", "--emit-relocs", "-n", "-T",
                                        "arm-gcc-link.ld", "-o", "/home/me/cmm2/blink.elf", "/home/me/cmm2/blink.o"}));
    // The same text as the batch file's compile line, split, but for the compiler's path:
    // the batch runs it from the toolchain's parent folder.
    std::vector<std::string> batch = SplitWindowsCommandLine(ComposeCompileLine(build.inputs, '/'));
    batch.front() = "/opt/arm/" + batch.front();
    EXPECT_EQ(batch, CompileArguments(build));
}

TEST(DirectBuild, EachKindOfSourceIsCompiledAsWhatItIs) {
    struct Case {
        const char* extension;
        bool dataSections;  // JOIN's builds
        std::vector<std::string> args;
    } cases[] = {
        {".c", false, {"/opt/arm/bin/arm-none-eabi-gcc", "-c", "-O0", "/w/BLINK.c", "-o", "/w/BLINK.o"}},
        // gcc takes "x.C" for C++, which mangles every name but main's.
        {".C", false, {"/opt/arm/bin/arm-none-eabi-gcc", "-c", "-O0", "-x", "c", "/w/BLINK.C", "-o", "/w/BLINK.o"}},
        // Assembler, plain and through the preprocessor: gcc knows both by their names.
        {".s", false, {"/opt/arm/bin/arm-none-eabi-gcc", "-c", "-O0", "/w/BLINK.s", "-o", "/w/BLINK.o"}},
        {".S", false, {"/opt/arm/bin/arm-none-eabi-gcc", "-c", "-O0", "/w/BLINK.S", "-o", "/w/BLINK.o"}},
        // A section per variable, so that each JOIN block keeps only the data its function uses.
        {".c",
         true,
         {"/opt/arm/bin/arm-none-eabi-gcc", "-c", "-O0", "-fdata-sections", "/w/BLINK.c", "-o", "/w/BLINK.o"}},
    };
    for (const Case& c : cases) {
        DirectBuild build;
        build.inputs = {"/opt/arm/bin/", "-c -O0", "-n -o", "/w/", "BLINK"};
        build.sep = '/';
        build.sourceExtension = c.extension;
        build.dataSections = c.dataSections;
        EXPECT_EQ(CompileArguments(build), c.args) << c.extension << (c.dataSections ? " for JOIN" : "");
    }
}

}  // namespace
}  // namespace tarnwick
