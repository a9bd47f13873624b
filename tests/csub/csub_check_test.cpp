// The warnings after a conversion: data sections, uncovered code between functions, and
// what MMBasic cannot load or pass.
#include "conversion_fixture.h"

namespace tarnwick::test {
namespace {

TEST_F(ConversionTest, DataSectionsWithContentAreReported) {
    ElfBuilder b;
    b.symbols = {{"main", b.AddWords({1}) + 1, 4}};
    b.extra = {{".rodata", 1, 2, {'h', 'i', 0, 0}},
               {".data", 1, 3, {1, 0, 0, 0, 0, 0, 0, 0}},
               {".bss", 8, 3, {}},
               {".comment", 1, 0, {'g', 'c', 'c', 0}}};
    const auto result = Convert(b.Build(), Layout::Merge, "void main(long long *a)\n");
    ASSERT_EQ(result.warnings.size(), 2u);
    EXPECT_EQ(
        result.warnings[0].rfind("warning: section .rodata holds 4 bytes: globals, statics and string literals", 0),
        0u);
    EXPECT_EQ(result.warnings[1].rfind("warning: section .data holds 8 bytes", 0), 0u);
    EXPECT_EQ(Output().find("warning"), std::string::npos);
}

TEST_F(ConversionTest, MergeWritesTheCodeBetweenWrittenFunctionsWhateverItsName) {
    // __aeabi_helper is not chosen (its name begins with "_"), but it lies between main and
    // tail: leaving it out would move tail and put main's calls into whatever follows the
    // CSUB on the board, so its words are written where the linker put them.
    ElfBuilder b;
    const auto main = b.AddWords({0x11111111, 0x22222222});
    const auto helper = b.AddWords({0x33333333, 0x44444444});
    const auto tail = b.AddWords({0x55555555});
    b.symbols = {{"main", main + 1, 8}, {"__aeabi_helper", helper + 1, 8}, {"tail", tail + 1, 4}};
    const std::string source = "void main(long long *a)\nvoid tail(long long *a)\n";
    const auto merged = Convert(b.Build(), Layout::Merge, source);
    EXPECT_TRUE(merged.warnings.empty()) << merged.warnings.front();
    EXPECT_NE(Output().find("    'main\r\n    11111111 22222222 \r\n    '__aeabi_helper\r\n    33333333 44444444 \r\n"
                            "    'tail\r\n    55555555 \r\n"),
              std::string::npos)
        << Output();
    // Separate blocks in JOIN do not depend on each other's placement.
    EXPECT_TRUE(Convert(b.Build(), Layout::Join, source).warnings.empty());
}

TEST_F(ConversionTest, CleanMergeHasNoWarnings) {
    ElfBuilder b;
    b.symbols = {{"main", b.AddWords({1, 2}) + 1, 6}, {"next", b.AddWords({3}) + 1, 4}};
    EXPECT_TRUE(Convert(b.Build(), Layout::Merge, "void main(double *x) {}\n").warnings.empty());
}

// Functions named by `names`, one word each, in the code section.
ElfBuilder Functions(const std::vector<std::string>& names) {
    ElfBuilder b;
    for (const std::string& name : names) b.symbols.push_back({name, b.AddWords({0x4770BF00}) + 1, 4});
    return b;
}

TEST_F(ConversionTest, WarningsAboutWhatMmbasicCannotLoadOrPass) {
    std::vector<std::string> many;
    for (int i = 1; i <= 21; ++i) many.push_back("f" + std::to_string(i));
    std::string elevenParameters = "void main(";
    for (int i = 1; i <= 11; ++i)
        elevenParameters += std::string(i > 1 ? ", " : "") + "long long *p" + std::to_string(i);
    elevenParameters += ")\n";
    std::string manyParameters = "void add(";
    for (int i = 1; i <= 30; ++i) manyParameters += std::string(i > 1 ? ", " : "") + "long long *p" + std::to_string(i);
    manyParameters += ");\n";
    std::string twentyOne;
    for (const std::string& name : many) twentyOne += "void " + name + "(long long *a) {}\n";

    struct Case {
        const char* what;
        Layout layout;
        std::vector<std::string> functions;
        std::string source;
        std::vector<std::string> warnings;  // each the beginning of one warning, in order
    };
    const Case cases[] = {
        // What MMBasic passes, declared as it arrives: no warning.
        {"clean", Layout::Merge, {"main"}, "void main(long long *a, MMFLOAT *b, unsigned char *s)\n", {}},
        // One program holds at most 20 CSUB blocks.
        {"21 JOIN blocks",
         Layout::Join,
         many,
         twentyOne,
         {"warning: JOIN wrote 21 CSUB blocks, but one MMBasic program holds at most 20"}},
        {"11 parameters",
         Layout::Merge,
         {"main"},
         elevenParameters,
         {"warning: main takes 11 parameters, but MMBasic passes at most 10 arguments to a CSUB: take the values "
          "in an array instead"}},
        // FLOAT is a double, INTEGER 64 bits.
        {"float, int and long pointers",
         Layout::Merge,
         {"main"},
         "void main(float *x, unsigned int *n, long *m, long long *ok)\n",
         {"warning: parameter 1 of main is \"float *x\": MMBasic passes a FLOAT as a 64-bit double, which a float "
          "pointer reads wrongly; write \"double *x\"",
          "warning: parameter 2 of main is \"unsigned int *n\": an INTEGER is 64 bits and an int sees only its low "
          "half; write \"unsigned long long *n\"",
          "warning: parameter 3 of main is \"long *m\": an INTEGER is 64 bits and a long (32 bits on ARM) sees only "
          "its low half; write \"long long *m\""}},
        // In MERGE only main is called from BASIC: a helper's int pointer is C's own business.
        {"MERGE helper", Layout::Merge, {"main", "helper"}, "void helper(int *x)\nvoid main(long long *a)\n", {}},
        // In JOIN every block is called from BASIC; "add" begins adder's name, whose
        // parameters are not add's.
        {"JOIN blocks",
         Layout::Join,
         {"add", "adder"},
         "void add(int *a, long long *b)\nvoid adder(float *x)\n",
         {"warning: parameter 1 of add is \"int *a\"", "warning: parameter 1 of adder is \"float *x\""}},
        // A prototype and the definition: the definition counts, once.
        {"prototype and definition",
         Layout::Join,
         {"add"},
         "void add(int *);\nvoid add(int *a) {}\n",
         {"warning: parameter 1 of add is \"int *a\""}},
        // The comment makes a JOIN block's first line longer than MMBasic reads.
        {"long line",
         Layout::Join,
         {"add"},
         manyParameters,
         {"warning: line 3 of demo_CSub.bas has 310 characters, but MMBasic reads at most 255: the call-format "
          "comment makes it long",
          "warning: add takes 30 parameters"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = Convert(Functions(c.functions).Build(), c.layout, c.source);
        EXPECT_TRUE(reporter.messages.empty()) << reporter.messages.front();
        ASSERT_EQ(result.warnings.size(), c.warnings.size()) << ::testing::PrintToString(result.warnings);
        for (std::size_t i = 0; i < c.warnings.size(); ++i)
            EXPECT_EQ(result.warnings[i].rfind(c.warnings[i], 0), 0u) << result.warnings[i];
    }
}

}  // namespace
}  // namespace tarnwick::test
