// What the reader reports for missing, broken and unusual files, and what is written then.
#include <filesystem>

#include "conversion_fixture.h"

namespace tarnwick::test {
namespace {

ElfBuilder OneFunction() {
    ElfBuilder b;
    b.symbols = {{"f", b.AddWords({0x11111111}) + 1, 4}, {"g", b.AddWords({0x22222222}) + 1, 4}};
    return b;
}

const std::string kEmptyMerge = std::string(kHeader) + "\r\nCSUB MyCsub\r\n\r\nEND CSUB";
const std::string kEmptyJoin = std::string(kHeader) + "\r\n\r\n";

TEST_F(ConversionTest, MissingElfGivesBothMessagesAndWritesNothing) {
    const auto result =
        ConvertElfToCsub({folder + "absent.elf", "X", folder + "absent.c", kModeMerge}, Services());
    EXPECT_EQ(reporter.messages, (std::vector<std::string>{"File Could Not Be Opened, Re-Load another File!!",
                                                           "File Could Not Be Opened, Does it Exist!!"}));
    EXPECT_EQ(result.fileSize, 0u);
    EXPECT_FALSE(clipboard.text.has_value());
    EXPECT_FALSE(std::filesystem::exists(folder + "absent_CSub.bas"));
}

struct BrokenFile {
    const char* what;
    std::vector<std::uint8_t> (*make)();
    const char* message;
    int result;
};

std::vector<std::uint8_t> ShortHeader() { return std::vector<std::uint8_t>(51, 0x7F); }
std::vector<std::uint8_t> NotElf() {
    auto bytes = OneFunction().Build();
    bytes[1] = 'X';
    return bytes;
}
std::vector<std::uint8_t> SmallSectionHeaders() {
    auto b = OneFunction();
    b.shentsize = 32;
    return b.Build();
}
std::vector<std::uint8_t> TruncatedSectionHeaders() {
    auto b = OneFunction();
    b.truncateSectionHeaders = true;
    return b.Build();
}
std::vector<std::uint8_t> SymbolEntrySize24() {
    auto b = OneFunction();
    b.symEntsize = 24;
    return b.Build();
}
std::vector<std::uint8_t> SymbolEntrySize0() {
    auto b = OneFunction();
    b.symEntsize = 0;
    return b.Build();
}
std::vector<std::uint8_t> HugeSymbolTable() {
    // A small file that claims a symbol table of almost 4 GB.
    auto b = OneFunction();
    b.symtabSizeOverride = 0xFFFFFFF0;
    return b.Build();
}

TEST_F(ConversionTest, BrokenFilesAreReportedAndAnEmptyCsubIsWritten) {
    const BrokenFile cases[] = {
        {"shorter than a header", ShortHeader, "Header File read bytes Incorrect", 1},
        {"not an ELF file", NotElf, "NOT a ELF File, Re-Load another File!!", 0},
        {"32-byte section headers", SmallSectionHeaders, "Section Header Size Incorrect, should be 40 bytes", 1},
        {"section headers cut short", TruncatedSectionHeaders, "Section Header bytes read incorrect", 1},
        {"symbol entries of 24 bytes", SymbolEntrySize24, "Symbol Table bytes read incorrect", 1},
        {"symbol entry size 0", SymbolEntrySize0, "Symbol Table bytes read incorrect", 1},
        {"symbol table larger than the file", HugeSymbolTable, "Symbol Table bytes read incorrect", 1},
    };
    for (const BrokenFile& c : cases) {
        for (int mode : {kModeMerge, kModeJoin}) {
            SCOPED_TRACE(std::string(c.what) + (mode == kModeMerge ? " (MERGE)" : " (JOIN)"));
            reporter.messages.clear();
            WriteTempFile(folder + "demo.elf", c.make());
            CElfToCsub conversion(Services());
            conversion.m_ElfPath = folder + "demo.elf";
            conversion.m_CsubName = "MyCsub";
            conversion.m_SourceFile = folder + "absent.c";
            EXPECT_EQ(conversion.ReadElf(mode), c.result);
            EXPECT_EQ(reporter.messages, std::vector<std::string>{c.message});
            const auto size = conversion.WriteCsub();
            EXPECT_EQ(Output(), mode == kModeMerge ? kEmptyMerge : kEmptyJoin);
            EXPECT_EQ(size, Output().size());
        }
    }
}

TEST_F(ConversionTest, SectionNameIndexOutOfRangeRaisesAndWritesNothing) {
    for (int index : {9, 200}) {
        auto b = OneFunction();
        b.shstrndxOverride = index;
        EXPECT_THROW(Convert(b.Build(), kModeMerge), std::invalid_argument);
        EXPECT_FALSE(std::filesystem::exists(folder + "demo_CSub.bas"));
        EXPECT_FALSE(clipboard.text.has_value());
    }
}

TEST_F(ConversionTest, MissingStringTableIsReportedOncePerFunction) {
    auto b = OneFunction();
    b.strtabName = ".names";
    Convert(b.Build(), kModeJoin);
    EXPECT_EQ(reporter.messages, (std::vector<std::string>(2, "String Table Could Not Be found")));
    EXPECT_EQ(Output(), kEmptyJoin);
}

TEST_F(ConversionTest, StringTableNameOnlyHasToBeginWithStrtab) {
    auto b = OneFunction();
    b.strtabName = ".strtab.extra";
    Convert(b.Build(), kModeJoin);
    EXPECT_TRUE(reporter.messages.empty());
    EXPECT_NE(Output().find("CSUB f\r\n"), std::string::npos);
}

TEST_F(ConversionTest, ReaderKeepsTheLastSymbolTableAndCountsItsEntries) {
    CElfToCsub conversion(Services());
    WriteTempFile(folder + "demo.elf", OneFunction().Build());
    conversion.m_ElfPath = folder + "demo.elf";
    EXPECT_EQ(conversion.ReadElf(kModeJoin), 0);
    EXPECT_EQ(conversion.m_SymCount, 3u);  // the null symbol, f, g
    EXPECT_EQ(conversion.m_TextIndex, ElfBuilder::kTextIndex);
    ASSERT_GE(conversion.m_StrtabIndex, 0);
    EXPECT_EQ(conversion.m_Syms[2].st_value, 5u);
    EXPECT_FALSE(conversion.m_ElfFile.is_open());
}

}  // namespace
}  // namespace tarnwick::test
