// What the conversion reports for missing, broken and unusual ELF files: the reader's
// messages, and that no .bas file is written (an older one stays as it was).
#include <filesystem>

#include "conversion_fixture.h"

namespace tarnwick::test {
namespace {

// Builds small ELF images with ElfBuilder, spoils one property at a time and checks how the
// conversion reacts. The image most tests start from holds two one-word functions, f and main, and
// is otherwise valid, so a failure comes from the one change made to it. Tests either run the
// whole conversion or call ReadElf and then WriteCsub on one object. Results are read from the
// fixture's reporter, clipboard and folder, which keep their contents within a test, so a test
// that converts repeatedly has to clear them itself.
ElfBuilder OneFunction() {
    ElfBuilder b;
    // The added 1 is the Thumb bit of a function's symbol value. The words land at 0 and 4, so f
    // gets value 1 and main gets 5, each 4 bytes long.
    b.symbols = {{"f", b.AddWords({0x11111111}) + 1, 4}, {"main", b.AddWords({0x22222222}) + 1, 4}};
    return b;
}

// The content only has to differ from anything a conversion here would write, so that an
// overwritten file shows up in the comparison.
const std::string kOldBas = "'an older, good file\r\nCSUB OLD\r\n    00000000\r\nEND CSUB";

TEST_F(ConversionTest, MissingElfGivesBothMessagesAndWritesNothing) {
    const auto result = ConvertElfToCsub({folder + "absent.elf", "X", folder + "absent.c", Layout::Merge}, Services());
    EXPECT_EQ(reporter.messages, (std::vector<std::string>{"File Could Not Be Opened, Re-Load another File!!",
                                                           "File Could Not Be Opened, Does it Exist!!"}));
    EXPECT_EQ(result.fileSize, 0u);
    EXPECT_FALSE(clipboard.text.has_value());
    EXPECT_FALSE(std::filesystem::exists(folder + "absent_CSub.bas"));

    // With a file from an earlier conversion there, one more line says that it stays.
    reporter.messages.clear();
    WriteFile(folder + "absent_CSub.bas", kOldBas);
    ConvertElfToCsub({folder + "absent.elf", "X", folder + "absent.c", Layout::Join}, Services());
    // ASSERT rather than EXPECT, because the next check indexes the third message.
    ASSERT_EQ(reporter.messages.size(), 3u);
    EXPECT_EQ(reporter.messages[2], folder +
                                        "absent_CSub.bas was not written because of the errors above; "
                                        "the file already there is left as it was");
    EXPECT_EQ(ReadFile(folder + "absent_CSub.bas"), kOldBas);
}

// One way to spoil a file. The maker is a plain function pointer, so each run builds its bytes
// afresh.
struct BrokenFile {
    const char* what;
    std::vector<std::uint8_t> (*make)();
    const char* message;  // the reader's message, whole or (new checks) its beginning
};

// One byte less than the 52 bytes of an ELF32 header.
std::vector<std::uint8_t> ShortHeader() { return std::vector<std::uint8_t>(51, 0x7F); }
std::vector<std::uint8_t> NotElf() {
    auto bytes = OneFunction().Build();
    // Byte 1 is the 'E' of the magic number 0x7F 'E' 'L' 'F'.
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
std::vector<std::uint8_t> TruncatedInTheCode() {
    auto bytes = OneFunction().Build();
    // The section header table is lost with the tail, so the expected message is about section
    // headers, not about the code.
    bytes.resize(60);  // the header, then a few bytes of code: a copy that stopped early
    return bytes;
}
std::vector<std::uint8_t> SymbolEntrySize24() {
    auto b = OneFunction();
    // 24 bytes is the entry size of ELF64; an ELF32 symbol takes 16.
    b.symEntsize = 24;
    return b.Build();
}
std::vector<std::uint8_t> SymbolEntrySize0() {
    auto b = OneFunction();
    // No symbol count can be derived from a zero entry size, since that would divide by zero, so
    // it has to end in a message.
    b.symEntsize = 0;
    return b.Build();
}
std::vector<std::uint8_t> HugeSymbolTable() {
    // A small file that claims a symbol table of almost 4 GB.
    auto b = OneFunction();
    // Still a multiple of 16 (268435455 entries), so the size is wrong only when held against the
    // length of the file.
    b.symtabSizeOverride = 0xFFFFFFF0;
    return b.Build();
}
std::vector<std::uint8_t> X86Elf32() {
    auto b = OneFunction();
    b.machine = 3;
    return b.Build();
}
std::vector<std::uint8_t> CodeOffsetOutsideTheFile() {
    auto b = OneFunction();
    b.patches = {{".text", SectionPatch::Offset, 0x00F00000}};
    return b.Build();
}
std::vector<std::uint8_t> SymbolValueOutsideItsSection() {
    auto b = OneFunction();
    // Symbol 0 here is f, as the builder's list leaves out the null symbol. Without the Thumb bit
    // the value is 0x1000, far beyond the 8 bytes of code.
    b.symbols[0].value = 0x1001;
    return b.Build();
}
TEST_F(ConversionTest, BrokenFilesAreReportedAndNoFileIsWritten) {
    const BrokenFile cases[] = {
        {"shorter than a header", ShortHeader, "Header File read bytes Incorrect"},
        {"not an ELF file", NotElf, "NOT a ELF File, Re-Load another File!!"},
        {"32-byte section headers", SmallSectionHeaders, "Section Header Size Incorrect, should be 40 bytes"},
        {"section headers cut short", TruncatedSectionHeaders, "Section Header bytes read incorrect"},
        {"cut short in the code", TruncatedInTheCode, "Section Header bytes read incorrect"},
        {"symbol entries of 24 bytes", SymbolEntrySize24, "Symbol Table bytes read incorrect"},
        {"symbol entry size 0", SymbolEntrySize0, "Symbol Table bytes read incorrect"},
        {"symbol table larger than the file", HugeSymbolTable, "Symbol Table bytes read incorrect"},
        {"an x86 ELF32 file", X86Elf32, "Not ARM code: e_machine at offset 18 is 3 (x86)"},
        {"code section outside the file", CodeOffsetOutsideTheFile, "Section 1 lies outside the file"},
        {"function outside its section", SymbolValueOutsideItsSection, "Symbol f leaves its section .text"},
    };
    // Eleven files, two layouts, with and without an older output: 44 runs sharing one folder,
    // reporter and clipboard.
    for (const BrokenFile& c : cases) {
        for (Layout mode : {Layout::Merge, Layout::Join}) {
            for (bool oldFile : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + (mode == Layout::Merge ? " (MERGE)" : " (JOIN)") +
                             (oldFile ? ", with an older .bas" : ""));
                reporter.messages.clear();
                clipboard.text.reset();
                // The run before may have left its older .bas here, which would spoil the check
                // that no file appears.
                std::filesystem::remove(folder + "demo_CSub.bas");
                if (oldFile) WriteFile(folder + "demo_CSub.bas", kOldBas);
                WriteFile(folder + "demo.elf", c.make());
                ElfToCsubConversion conversion(Services());
                conversion.elfPath = folder + "demo.elf";
                conversion.csubName = "MyCsub";
                // This source is never created. The output is still demo_CSub.bas, so its name
                // follows the ELF path.
                conversion.sourceFile = folder + "absent.c";
                EXPECT_FALSE(conversion.ReadElf(mode));
                // WriteCsub is called even though reading failed: it must return 0 and leave any
                // older file alone.
                EXPECT_EQ(conversion.WriteCsub(), 0u);
                ASSERT_EQ(reporter.messages.size(), 2u);
                // rfind from position 0 can match only at the start, so this tests for a prefix
                // and lets a message go on with details.
                EXPECT_EQ(reporter.messages[0].rfind(c.message, 0), 0u) << reporter.messages[0];
                EXPECT_EQ(reporter.messages[1], folder + "demo_CSub.bas was not written because of the errors above" +
                                                    (oldFile ? "; the file already there is left as it was" : ""));
                EXPECT_FALSE(clipboard.text.has_value());
                if (oldFile)
                    EXPECT_EQ(Output(), kOldBas);
                else
                    EXPECT_FALSE(std::filesystem::exists(folder + "demo_CSub.bas"));
            }
        }
    }
}

TEST_F(ConversionTest, CodeWordsOutsideTheFileAreAnErrorNamingTheFunction) {
    // A code section at offset 0 holding a function at 0 without the Thumb bit: JOIN reads
    // its word from offset -1, before the file's first byte.
    ElfBuilder b;
    // Both values lack the Thumb bit, yet 1 is still taken off: 0 - 1 = -1, whose low 20 bits are
    // the 0x000FFFFF in the message.
    b.symbols = {{"main", 0, 4}, {"f", 0, 4}};
    b.AddWords({1});
    b.patches = {{".text", SectionPatch::Offset, 0}};
    const auto result = Convert(b.Build(), Layout::Join);
    EXPECT_EQ(result.fileSize, 0u);
    ASSERT_FALSE(reporter.messages.empty());
    EXPECT_EQ(reporter.messages[0].rfind("The code of f (4 bytes at file offset 0x000FFFFF) lies outside the file", 0),
              0u)
        << reporter.messages[0];
}

TEST_F(ConversionTest, SectionNameIndexOutOfRangeRaisesAndWritesNothing) {
    for (int index : {9, 200}) {
        auto b = OneFunction();
        b.shstrndxOverride = index;
        // Unlike the other faults this one leaves Convert as an exception, so there is no result
        // to check, only that no file or clipboard text was left behind.
        EXPECT_THROW(Convert(b.Build(), Layout::Merge), std::invalid_argument);
        EXPECT_FALSE(std::filesystem::exists(folder + "demo_CSub.bas"));
        EXPECT_FALSE(clipboard.text.has_value());
    }
}

TEST_F(ConversionTest, MissingStringTableIsReportedOncePerFunction) {
    auto b = OneFunction();
    b.strtabName = ".names";
    Convert(b.Build(), Layout::Join);
    // One message each for f and main, then the closing line, which mentions no older file because
    // there is none.
    EXPECT_EQ(reporter.messages,
              (std::vector<std::string>{"String Table Could Not Be found", "String Table Could Not Be found",
                                        folder + "demo_CSub.bas was not written because of the errors above"}));
    EXPECT_FALSE(std::filesystem::exists(folder + "demo_CSub.bas"));
}

TEST_F(ConversionTest, StringTableNameOnlyHasToBeginWithStrtab) {
    auto b = OneFunction();
    b.strtabName = ".strtab.extra";
    Convert(b.Build(), Layout::Join);
    EXPECT_TRUE(reporter.messages.empty());
    // Finding f by name shows that the table was really used, not merely that no error was raised.
    EXPECT_NE(Output().find("CSUB f\r\n"), std::string::npos);
}

TEST_F(ConversionTest, ReaderKeepsTheLastSymbolTableAndCountsItsEntries) {
    ElfToCsubConversion conversion(Services());
    WriteFile(folder + "demo.elf", OneFunction().Build());
    conversion.elfPath = folder + "demo.elf";
    EXPECT_TRUE(conversion.ReadElf(Layout::Join));
    ASSERT_TRUE(conversion.elfImage.has_value());
    EXPECT_EQ(conversion.elfImage->SymbolCount(), 3u);  // the null symbol, f, main
    EXPECT_EQ(conversion.elfImage->CodeSectionIndex(), ElfBuilder::kTextIndex);
    EXPECT_GE(conversion.elfImage->SymbolNameTableIndex(), 0);
    // Index 0 is the null symbol and 1 is f, so 2 is main: offset 4 plus the Thumb bit gives 5.
    // The reader keeps that bit in st_value.
    EXPECT_EQ(conversion.elfImage->Symbol(2).st_value, 5u);
}

}  // namespace
}  // namespace tarnwick::test
