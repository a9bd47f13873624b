// The CSUB text: layouts, word lines, which functions are written and in what order.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "conversion_fixture.h"
#include "csub/basic_limits.h"
#include "csub/csub_text_writer.h"

namespace tarnwick::test {
namespace {

// Checks the text a conversion produces, mostly end to end. A test puts code words and symbols
// into an ElfBuilder, Convert runs the built bytes through one layout, and the outcome is read
// from the output file, the clipboard, the reporter or the returned result. MERGE puts the
// functions into one CSUB with the word offset of main in front, while JOIN gives each chosen
// function its own CSUB with offset 0. Numbered words make a misplaced one visible:
// Words(0x0A000000, 3) gives 0A000001 to 0A000003. Clear the reporter between conversions when a
// test reads its messages.
std::vector<std::uint32_t> Words(std::uint32_t tag, int count) {
    std::vector<std::uint32_t> w;
    for (int i = 1; i <= count; ++i) w.push_back(tag | static_cast<std::uint32_t>(i));
    return w;
}

// addem (10 bytes, 3 words) then main (36 bytes, 9 words), as in the MERGE example.
ElfBuilder MergeExample() {
    ElfBuilder b;
    const auto addem = b.AddWords(Words(0x0A000000, 3));
    const auto main = b.AddWords(Words(0x0B000000, 9));
    // AddWords returns a byte offset and the + 1 sets the Thumb bit, so addem gets value 1 and
    // main, behind 12 bytes of code, gets 13. The 10 bytes of addem do not fill its third word,
    // yet main still starts 3 words in.
    b.symbols = {{"addem", addem + 1, 10}, {"main", main + 1, 36}};
    return b;
}

// Pins the whole MERGE text, so a change of spacing, line ends or order fails here. The C
// prototype supplies the types of the call format: long long * becomes INTEGER and MMFLOAT *
// becomes FLOAT.
TEST_F(ConversionTest, MergeWorkedExampleByteForByte) {
    const auto result = Convert(MergeExample().Build(), Layout::Merge, "void main(long long *a, MMFLOAT *b)\n");
    // 00000003 is the offset of main, because addem takes 3 words in front of it. The eighth word
    // ends its line without a trailing space, the ninth starts a new line and keeps its space, and
    // nothing follows END CSUB.
    const std::string expected = std::string(kHeader) +
                                 "' Call Format for SUB is \"  MyCsub INTEGER, FLOAT \"\r\n"
                                 "CSUB MyCsub\r\n"
                                 "    00000003\r\n"
                                 "    'addem\r\n"
                                 "    0A000001 0A000002 0A000003 \r\n"
                                 "    'main\r\n"
                                 "    0B000001 0B000002 0B000003 0B000004 0B000005 0B000006 0B000007 0B000008\r\n"
                                 "    0B000009 \r\n"
                                 "\r\n"
                                 "END CSUB";
    EXPECT_EQ(Output(), expected);
    EXPECT_EQ(clipboard.text, expected);
    EXPECT_EQ(result.fileSize, expected.size());
    // The size on disk must match the length of the text as well, which fails if the file is
    // written in a mode that changes the line ends.
    EXPECT_EQ(std::filesystem::file_size(folder + "demo_CSub.bas"), result.fileSize);
    EXPECT_TRUE(reporter.messages.empty());
}

// In JOIN the call format is a comment at the end of the CSUB line. A block's offset is 00000000
// because it holds one function, which starts at the block's first code word.
TEST_F(ConversionTest, JoinWorkedExampleByteForByte) {
    ElfBuilder b;
    const auto addem = b.AddWords(Words(0x0A000000, 3));
    const auto scale = b.AddWords(Words(0x0C000000, 9));
    b.symbols = {{"addem", addem + 1, 12}, {"scale", scale + 1, 36}};
    const auto result = Convert(b.Build(), Layout::Join,
                                "void addem(long long *a, long long *b)\nvoid scale(MMFLOAT *x, long long *n)\n");
    const std::string expected = std::string(kHeader) +
                                 "\r\n"
                                 "CSUB addem' Call Format for SUB is \"  addem INTEGER, INTEGER \"\r\n"
                                 "    00000000\r\n"
                                 "    0A000001 0A000002 0A000003 \r\n"
                                 "END CSUB \r\n"
                                 "\r\n"
                                 "CSUB scale' Call Format for SUB is \"  scale FLOAT, INTEGER \"\r\n"
                                 "    00000000\r\n"
                                 "    0C000001 0C000002 0C000003 0C000004 0C000005 0C000006 0C000007 0C000008\r\n"
                                 "    0C000009 \r\n"
                                 "END CSUB \r\n"
                                 "\r\n"
                                 "\r\n";
    EXPECT_EQ(Output(), expected);
    EXPECT_EQ(result.fileSize, expected.size());
}

// With nothing in front, main starts at offset 0; behind f0 with 3 words and f1 with 5 it starts
// at 3 + 5 = 8. The unit is words: a count of bytes would give 00000020 instead.
TEST_F(ConversionTest, MergeOffsetOfMainCountsTheWordsBeforeIt) {
    struct Case {
        std::vector<int> wordsBeforeMain;
        const char* offsetLine;
    };
    for (const Case& c : {Case{{}, "    00000000\r\n"}, Case{{3, 5}, "    00000008\r\n"}}) {
        ElfBuilder b;
        for (std::size_t i = 0; i < c.wordsBeforeMain.size(); ++i) {
            // The tag grows with i, so the words of f0 begin at 01000001 and those of f1 at
            // 02000001.
            const auto at = b.AddWords(Words(0x01000000 * (i + 1), c.wordsBeforeMain[i]));
            b.symbols.push_back({"f" + std::to_string(i), at + 1, 4u * c.wordsBeforeMain[i]});
        }
        const auto main = b.AddWords(Words(0x0B000000, 2));
        b.symbols.push_back({"main", main + 1, 8});
        Convert(b.Build(), Layout::Merge);
        // Searching for the CSUB line and the offset as one string also checks that nothing stands
        // between them.
        EXPECT_NE(Output().find("CSUB MyCsub\r\n" + std::string(c.offsetLine)), std::string::npos) << Output();
    }
}

TEST_F(ConversionTest, MergeWithoutMainIsAnErrorListingTheFunctions) {
    // Without main there is no entry word: the board would jump into the first code word.
    ElfBuilder b;
    // A braced list is evaluated from left to right, so only lands at byte 0 and helper at byte 4.
    // The trailing 2, 0 makes helper a static function, which the message has to list too.
    b.symbols = {{"only", b.AddWords(Words(0x0A000000, 1)) + 1, 4},
                 {"helper", b.AddWords(Words(0x0B000000, 1)) + 1, 4, 2, 0}};
    const auto result = Convert(b.Build(), Layout::Merge);
    EXPECT_EQ(result.fileSize, 0u);
    // Comparing the whole vector fixes the order as well: first the reason, then the line saying
    // that no file was written.
    EXPECT_EQ(reporter.messages,
              (std::vector<std::string>{"MERGE needs a function named main: the board starts the CSUB there; the code "
                                        "section holds only, helper",
                                        folder + "demo_CSub.bas was not written because of the errors above"}));
    EXPECT_FALSE(std::filesystem::exists(folder + "demo_CSub.bas"));
}

// Runs several inputs that leave no block to write and expects the same outcome from each: one
// reason, one message about the file, size 0, no file and an untouched clipboard.
TEST_F(ConversionTest, NothingToWriteIsAnError) {
    struct Case {
        const char* what;
        Layout layout;
        std::vector<TestSymbol> symbols;
        std::string message;
    };
    // The symbols are set by hand to fit the single code word added below: value 1 is byte 0 with
    // the Thumb bit, and size 4 covers that word. The table entry has type 1, an object, so MERGE
    // finds no function in it.
    const Case cases[] = {
        // JOIN leaves main out: a file whose only function is main gives no block at all.
        {"JOIN of main alone",
         Layout::Join,
         {{"main", 1, 4}},
         "Nothing to write: JOIN leaves main out (MERGE keeps it) and writes only global functions whose names do "
         "not begin with \"_\"; the code section holds main"},
        // Static helpers are MERGE's too.
        {"JOIN of main and a static helper",
         Layout::Join,
         {{"main", 1, 4}, {"helper", 1, 4, 2, 0}},
         "Nothing to write: JOIN leaves main out (MERGE keeps it) and writes only global functions whose names do "
         "not begin with \"_\"; the code section holds main, helper"},
        // An empty C file links to a code section without functions.
        {"no function (JOIN)", Layout::Join, {}, "Nothing to write: the code section holds no function"},
        {"no function (MERGE)",
         Layout::Merge,
         {{"table", 0, 4, 1, 1}},
         "Nothing to write: the code section holds no function"},
        // An assembler function without .size: its block would hold no code.
        {"a function without a size",
         Layout::Join,
         {{"f", 1, 0}},
         "f has no size (st_size 0 in the symbol table), so its code cannot be told: in an assembler source, end the "
         "function with \".size f, .-f\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One fixture object serves all the cases of this test, so messages from the case before
        // would make the comparison below fail.
        reporter.messages.clear();
        ElfBuilder b;
        b.AddWords({0x11111111});
        b.symbols = c.symbols;
        const auto result = Convert(b.Build(), c.layout);
        EXPECT_EQ(result.fileSize, 0u);
        const std::string notWritten = folder + "demo_CSub.bas was not written because of the errors above";
        EXPECT_EQ(reporter.messages, (std::vector<std::string>{c.message, notWritten}));
        EXPECT_FALSE(std::filesystem::exists(folder + "demo_CSub.bas"));
        // Errors have to be found before the clipboard is filled; a later check would leave text
        // there although no file was written.
        EXPECT_FALSE(clipboard.text.has_value());
    }
}

// A word is followed by a space, but the eighth word of a line by a line end and the next indent.
// With 8 or 16 words no word follows that indent, so a line of four spaces stands before END CSUB.
TEST_F(ConversionTest, WordLinesBreakAfterEveryEighthWord) {
    struct Case {
        int words;
        const char* tail;  // what follows the name line
    };
    const Case cases[] = {
        {1, "    0A000001 \r\n"},
        {8, "    0A000001 0A000002 0A000003 0A000004 0A000005 0A000006 0A000007 0A000008\r\n    \r\n"},
        {16,
         "    0A000001 0A000002 0A000003 0A000004 0A000005 0A000006 0A000007 0A000008\r\n"
         "    0A000009 0A00000A 0A00000B 0A00000C 0A00000D 0A00000E 0A00000F 0A000010\r\n    \r\n"},
    };
    for (const Case& c : cases) {
        ElfBuilder b;
        b.symbols = {{"f", b.AddWords(Words(0x0A000000, c.words)) + 1, 4u * c.words}};
        // This word belongs to no symbol. The match below runs up to END CSUB, so it fails if the
        // writer goes past the size of f and prints it.
        b.AddWords({0xEEEEEEEE});
        Convert(b.Build(), Layout::Join);
        EXPECT_NE(Output().find("CSUB f\r\n    00000000\r\n" + std::string(c.tail) + "END CSUB \r\n"),
                  std::string::npos)
            << c.words << " words:\n"
            << Output();
    }
}

// 10 bytes round up to 3 words, and the third is read whole: its low half 3333 belongs to f, and
// 4444 comes from the two bytes behind the function. No zeros are filled in while the section
// still has bytes.
TEST_F(ConversionTest, SizeNotAMultipleOfFourTakesTheFollowingBytes) {
    ElfBuilder b;
    b.symbols = {{"f", b.AddWords({0x11111111, 0x22222222, 0x44443333}) + 1, 10}};
    Convert(b.Build(), Layout::Join);
    EXPECT_NE(Output().find("    11111111 22222222 44443333 \r\n"), std::string::npos) << Output();
}

TEST(CsubTextWriter, AWordPastTheEndOfTheCodeKeepsTheBytesItDidNotGet) {
    // 10 bytes for 4 words: the third word gets 2 bytes and keeps the other 2 of the word
    // before; the fourth gets nothing and repeats the third. A first word with nothing is 0.
    StringSink text;
    // Drives the writer without a conversion, so that a byte range shorter than the word count can
    // be passed in. The calls go in order: Begin, one AddFunction per function, then End.
    CsubTextWriter writer(text, Layout::Join);
    writer.Begin("demo_CSub.bas", "Mon Dec 14 15:20:00 2026");
    const std::uint8_t code[10] = {0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22, 0x33, 0x33};
    writer.AddFunction("f", code, 4);
    // The words of g must be 00000000 and not 22223333, so the word kept from f may not carry over
    // into the next function.
    writer.AddFunction("g", {}, 2);
    writer.End();
    EXPECT_NE(text.Text().find("CSUB f\r\n    00000000\r\n    11111111 22222222 22223333 22223333 \r\nEND CSUB \r\n"
                               "\r\nCSUB g\r\n    00000000\r\n    00000000 00000000 \r\n"),
              std::string::npos)
        << text.Text();
    // 4 words of f and 2 of g: words that got no bytes of their own count as well.
    EXPECT_EQ(writer.WordCount(), 6u);
}

// The size 0xFFFFFFF0 appears in the message as 4294967280, far more than the 4 bytes of code. The
// error stops the conversion, so no file may be left behind.
TEST_F(ConversionTest, DamagedSizeIsAnErrorNamingTheFunction) {
    ElfBuilder b;
    b.symbols = {{"f", b.AddWords({0x12345678}) + 1, 0xFFFFFFF0}};
    const auto result = Convert(b.Build(), Layout::Join);
    EXPECT_EQ(result.fileSize, 0u);
    ASSERT_FALSE(reporter.messages.empty());
    // rfind with position 0 can match only at the start of the string, so this is a prefix test
    // and the rest of the message stays free.
    EXPECT_EQ(
        reporter.messages[0].rfind("Symbol f leaves its section .text: st_value 0x00000001 and st_size 4294967280", 0),
        0u)
        << reporter.messages[0];
    EXPECT_FALSE(std::filesystem::exists(folder + "demo_CSub.bas"));
}

// main and atexit are global functions too and drop out by name, _hidden by its first character,
// helper and weakling by their binding, and table by its type. The two kept functions stand first
// and last, so skipping one must not end the output.
TEST_F(ConversionTest, JoinWritesOnlyGlobalFunctionsExceptMainUnderscoreAndAtexit) {
    ElfBuilder b;
    // Binding comes before type here, the reverse of TestSymbol, so mind the order when adding a
    // call. Each symbol gets a word of its own, from AAAA0000 for kept to AAAA0007 for also_kept.
    auto fn = [&](const char* name, unsigned binding, unsigned type = 2) {
        b.symbols.push_back(
            {name, b.AddWords({0xAAAA0000u + static_cast<std::uint32_t>(b.symbols.size())}) + 1, 4, type, binding});
    };
    fn("kept", 1);
    fn("main", 1);
    fn("_hidden", 1);
    fn("atexit", 1);
    fn("helper", 0);    // static
    fn("weakling", 2);  // weak
    fn("table", 1, 1);  // an object, not a function
    fn("also_kept", 1);
    Convert(b.Build(), Layout::Join);
    const std::string out = Output();
    EXPECT_NE(out.find("CSUB kept\r\n"), std::string::npos);
    EXPECT_NE(out.find("CSUB also_kept\r\n"), std::string::npos);
    for (const char* absent : {"CSUB main", "_hidden", "atexit", "helper", "weakling", "table"})
        EXPECT_EQ(out.find(absent), std::string::npos) << absent;
}

TEST_F(ConversionTest, MergeWritesFunctionsInAddressOrderWithStaticAndWeakOnes) {
    // The linker lists globals in hash order; the CSUB must hold the code as linked.
    ElfBuilder b;
    const auto a = b.AddWords({0xA0000001});
    const auto helper = b.AddWords({0xB0000001});
    const auto weak = b.AddWords({0xC0000001});
    const auto main = b.AddWords({0xD0000001, 0xD0000002});
    // The table lists main first, but the addresses decide: alpha is at 0, helper at 4, weak_one
    // at 8 and main at 12, which gives the offset 3. __aeabi_x sits at 20, the end of the code,
    // with size 0 and must leave no name line.
    b.symbols = {{"main", main + 1, 8},
                 {"weak_one", weak + 1, 4, 2, 2},
                 {"alpha", a + 1, 4},
                 {"helper", helper + 1, 4, 2, 0},
                 {"__aeabi_x", main + 8 + 1, 0}};
    Convert(b.Build(), Layout::Merge);
    const std::string out = Output();
    EXPECT_NE(out.find("CSUB MyCsub\r\n    00000003\r\n"
                       "    'alpha\r\n    A0000001 \r\n"
                       "    'helper\r\n    B0000001 \r\n"
                       "    'weak_one\r\n    C0000001 \r\n"
                       "    'main\r\n    D0000001 D0000002 \r\n\r\nEND CSUB"),
              std::string::npos)
        << out;
}

TEST_F(ConversionTest, OnlyFunctionsOfTheCodeSectionAreConverted) {
    ElfBuilder b;
    b.extra.push_back({".text.other", 1, 6, {0x78, 0x56, 0x34, 0x12}});  // a later code section wins
    // Both code sections have address 0, so in_first and in_later share the value 1 and only the
    // section index tells them apart. The bytes 78 56 34 12 of section 2 read as little-endian
    // give 12345678.
    b.symbols = {{"in_first", b.AddWords({0x11111111}) + 1, 4}, {"in_later", 1, 4, 2, 1, 2}};
    Convert(b.Build(), Layout::Join);
    EXPECT_EQ(Output().find("in_first"), std::string::npos);
    EXPECT_NE(Output().find("CSUB in_later\r\n    00000000\r\n    12345678 \r\n"), std::string::npos) << Output();

    ElfBuilder writable;
    writable.codeFlags = 7;  // SHF_WRITE too: not a code section
    writable.symbols = {{"f", writable.AddWords({0x11111111}) + 1, 4}};
    // Clears what the first conversion may have left, so that messages[0] below belongs to the
    // second one.
    reporter.messages.clear();
    std::filesystem::remove(folder + "demo_CSub.bas");
    const auto result = Convert(writable.Build(), Layout::Join);
    EXPECT_EQ(result.fileSize, 0u);
    ASSERT_FALSE(reporter.messages.empty());
    EXPECT_EQ(reporter.messages[0], "Nothing to write: the ELF file has no code section (SHT_PROGBITS with flags AX)");
}

// The first text is the longer one, so bytes left over from it would show behind the tiny block.
// The clipboard must be replaced as well, not added to.
TEST_F(ConversionTest, SecondConversionOverwritesTheFileAndStartsFresh) {
    Convert(MergeExample().Build(), Layout::Merge);
    ElfBuilder small;
    small.symbols = {{"tiny", small.AddWords({0x01020304}) + 1, 4}};
    const auto result = Convert(small.Build(), Layout::Join);
    EXPECT_EQ(Output(),
              std::string(kHeader) + "\r\nCSUB tiny\r\n    00000000\r\n    01020304 \r\nEND CSUB \r\n\r\n\r\n");
    EXPECT_EQ(clipboard.text, Output());
    EXPECT_EQ(result.fileSize, Output().size());
}

// Just the last extension gives way to _CSub.bas, so the inner dot of lib.test.elf stays.
TEST_F(ConversionTest, FileNameOfTheOutputComesFromTheElfName) {
    ElfBuilder b;
    // {1} is one word with the value 1, not a vector of length 1 filled with zero, because a
    // braced list prefers the initializer-list constructor.
    b.symbols = {{"f", b.AddWords({1}) + 1, 4}};
    WriteFile(folder + "lib.test.elf", b.Build());
    // This test writes no none.c, so the conversion has to get by without prototypes and still
    // produce the file.
    const auto result = ConvertElfToCsub({folder + "lib.test.elf", "X", folder + "none.c", Layout::Join}, Services());
    EXPECT_EQ(result.outputPath, folder + "lib.test_CSub.bas");
    EXPECT_EQ(ReadFile(result.outputPath).rfind("'File lib.test_CSub.bas Written ", 0), 0u);
}

// The directory at the output path makes the write fail. The clipboard step has to come first, so
// that the finished text can still be pasted although the call throws.
TEST_F(ConversionTest, UnwritableOutputRaisesAfterTheClipboardGotTheText) {
    std::filesystem::create_directory(folder + "demo_CSub.bas");  // a folder where the file should go
    EXPECT_THROW(Convert(MergeExample().Build(), Layout::Merge), CsubFileError);
    ASSERT_TRUE(clipboard.text.has_value());
    EXPECT_NE(clipboard.text->find("CSUB MyCsub"), std::string::npos);
}

TEST_F(ConversionTest, JoinRefusesFunctionNamesThatCannotBeCsubNames) {
    // JOIN names each block after its function; MMBasic takes at most 32 characters.
    ElfBuilder b;
    const std::string longName(300, 'n');
    // The name fine would pass, but one refused name stops the whole file, so no file with just a
    // part of the functions appears.
    b.symbols = {{longName, b.AddWords({1}) + 1, 4}, {"fine", b.AddWords({2}) + 1, 4}};
    const auto result = Convert(b.Build(), Layout::Join);
    EXPECT_EQ(result.fileSize, 0u);
    ASSERT_EQ(reporter.messages.size(), 2u);
    const std::string advice = " (JOIN names each CSUB after its function: rename the function, or use MERGE)";
    // The name arrives cut to 255 characters, so the expected text is built from 255 and not from
    // 300. BasicNameProblem supplies the wording of the problem; only the advice is spelled out
    // here.
    EXPECT_EQ(reporter.messages[0], BasicNameProblem(std::string(255, 'n')) + advice);
    EXPECT_FALSE(std::filesystem::exists(folder + "demo_CSub.bas"));
}

// In MERGE a function's name stands in a comment line and is not the name of a CSUB, so a long one
// is cut and the file is still written.
TEST_F(ConversionTest, MergeCutsLongNamesTo255CharactersAndWarnsAboutTheLine) {
    ElfBuilder b;
    const std::string longName(300, 'n');
    b.symbols = {{longName, b.AddWords({1}) + 1, 4}, {"main", b.AddWords({2}) + 1, 4}};
    const auto result = Convert(b.Build(), Layout::Merge, "void main(long long *a)\n");
    EXPECT_TRUE(reporter.messages.empty());
    EXPECT_NE(Output().find("    '" + std::string(255, 'n') + "\r\n"), std::string::npos);
    EXPECT_EQ(Output().find(std::string(256, 'n')), std::string::npos);
    EXPECT_EQ(result.warnings, std::vector<std::string>{"warning: line 5 of demo_CSub.bas has 260 characters, but "
                                                        "MMBasic reads at most 255: shorten the function's name"});
}

}  // namespace
}  // namespace tarnwick::test
