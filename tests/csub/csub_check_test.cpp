// The warnings after a conversion: data sections and uncovered code between functions.
#include "conversion_fixture.h"

namespace tarnwick::test {
namespace {

TEST_F(ConversionTest, DataSectionsWithContentAreReported) {
    ElfBuilder b;
    b.symbols = {{"main", b.AddWords({1}) + 1, 4}};
    b.extra = {{".rodata", 1, 2, {'h', 'i', 0, 0}}, {".data", 1, 3, {1, 0, 0, 0, 0, 0, 0, 0}},
               {".bss", 8, 3, {}}, {".comment", 1, 0, {'g', 'c', 'c', 0}}};
    const auto result = Convert(b.Build(), kModeMerge);
    ASSERT_EQ(result.warnings.size(), 2u);
    EXPECT_EQ(result.warnings[0].rfind("warning: section .rodata holds 4 bytes: globals, statics and string literals",
                                       0), 0u);
    EXPECT_EQ(result.warnings[1].rfind("warning: section .data holds 8 bytes", 0), 0u);
    EXPECT_EQ(Output().find("warning"), std::string::npos);
}

TEST_F(ConversionTest, MergeReportsCodeThatNoWrittenFunctionCovers) {
    // __aeabi_helper is left out (its name begins with "_"), so main's call into it
    // would land in whatever follows the CSUB on the CMM2.
    ElfBuilder b;
    const auto main = b.AddWords({0x11111111, 0x22222222});
    const auto helper = b.AddWords({0x33333333, 0x44444444});
    const auto tail = b.AddWords({0x55555555});
    b.symbols = {{"main", main + 1, 8}, {"__aeabi_helper", helper + 1, 8}, {"tail", tail + 1, 4}};
    const auto merged = Convert(b.Build(), kModeMerge);
    ASSERT_EQ(merged.warnings.size(), 1u);
    EXPECT_EQ(merged.warnings[0].rfind("warning: 8 bytes of the code section at 0x00000008 (between main and tail)", 0),
              0u)
        << merged.warnings[0];
    // Separate blocks in JOIN do not depend on each other's placement.
    EXPECT_TRUE(Convert(b.Build(), kModeJoin).warnings.empty());
}

TEST_F(ConversionTest, CleanMergeHasNoWarnings) {
    ElfBuilder b;
    b.symbols = {{"main", b.AddWords({1, 2}) + 1, 6}, {"next", b.AddWords({3}) + 1, 4}};
    EXPECT_TRUE(Convert(b.Build(), kModeMerge).warnings.empty());
}

}  // namespace
}  // namespace tarnwick::test
