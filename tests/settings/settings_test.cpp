/*
 * Pins down the byte format of the settings file and what saving and loading do to a real file.
 * Expected bytes and records are written out by hand, so the writer and the parser are checked on
 * their own as well as against each other in round trips. Two shared records drive the
 * comparisons: a default SettingsRecord, whose bytes are kDefaultsFile, and Filled(), which
 * differs from it in each field. The file tests work in a temporary folder of their own. The last
 * test covers the CSUB name choice, where the text of a refusal and the untouched record both
 * count.
 */
#include "settings/settings.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "common/paths.h"
#include "settings/choice_rules.h"
#include "support.h"

namespace tarnwick {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

const Latin1CodePage kLatin1;
const Utf8CodePage kUtf8;

// Line order is fixed: compiler folder, source file, source name, source folder, CSUB name,
// compiler options, linker options, baud rate, COM port, test file. The five empty lines at the
// start and the one at the end are therefore empty fields, and dropping one would shift the values
// after it.
const std::string kDefaultsFile =
    "\r\n\r\n\r\n\r\n\r\n"
    "-c -mcpu=cortex-m7 -mfpu=fpv5-d16 -mfloat-abi=hard -mthumb -Wall -Wno-main -ffunction-sections -O0 -fPIC -I.\r\n"
    "-n -T arm-gcc-link.ld -o\r\n"
    "115200\r\n"
    "COM3\r\n"
    "\r\n";

// No field here equals its default, so a field that the writer or the parser drops or swaps shows
// up in a comparison. The negative baud rate checks that the sign survives too.
SettingsRecord Filled() {
    SettingsRecord r;
    r.compilerFolder = "C:\\tools\\arm\\bin\\";
    r.sourceFile = "C:\\work\\blink.c";
    r.sourceName = "blink";
    r.sourceFolder = "C:\\work\\";
    r.csubName = "BLINK";
    r.compilerOptions = "-c -O2";
    r.linkerOptions = "-o";
    r.baudRate = -9600;
    r.comPort = "COM12";
    r.testFile = "C:\\work\\t.bas";
    return r;
}

TEST(SettingsFileBytes, DefaultsAreTenLinesEndedByCrLf) {
    EXPECT_EQ(SettingsFileBytes(SettingsRecord{}, kLatin1), kDefaultsFile);
}

TEST(SettingsFileBytes, EveryFieldOnItsLine) {
    EXPECT_EQ(SettingsFileBytes(Filled(), kLatin1),
              "C:\\tools\\arm\\bin\\\r\nC:\\work\\blink.c\r\nblink\r\nC:\\work\\\r\nBLINK\r\n-c -O2\r\n-o\r\n"
              "-9600\r\nCOM12\r\nC:\\work\\t.bas\r\n");
}

TEST(SettingsFileBytes, CharactersUpToU00FFAreOneByte) {
    SettingsRecord r;
    r.sourceFile = "C:\\caf\xC3\xA9.c";  // U+00E9
    r.csubName = "\xC3\xA9t\xC3\xA9";    // 8-bit text the (Latin-1) code page holds
    const std::string bytes = SettingsFileBytes(r, kLatin1);
    EXPECT_EQ(bytes.substr(0, 2), "\r\n");
    // Offset 2 skips the line end of the empty compiler folder. The 11 bytes are nine characters,
    // with U+00E9 as the single byte E9, plus CR and LF; in UTF-8 it would be 12.
    EXPECT_EQ(bytes.substr(2, 11), "C:\\caf\xE9.c\r\n");
    EXPECT_NE(bytes.find("\r\n\xE9t\xE9\r\n"), std::string::npos);

    SettingsRecord back;
    ParseSettingsBytes(bytes, back, kLatin1);
    EXPECT_EQ(back, r);
}

// One wide character in one field changes the encoding of the others: U+00E9 in testFile would be
// the byte E9 in a Latin-1 file, but is C3 A9 here. The mark at the start is what tells the parser
// which of the two it reads.
TEST(SettingsFileBytes, ACharacterAboveU00FFSwitchesTheWholeFileToUtf8WithMark) {
    SettingsRecord r = Filled();
    r.sourceFolder = "C:\\\xE4\xB8\xAD\\";  // U+4E2D
    r.testFile = "C:\\caf\xC3\xA9.bas";     // U+00E9 then takes two bytes as well
    const std::string bytes = SettingsFileBytes(r, kLatin1);
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(bytes.find("\r\nC:\\\xE4\xB8\xAD\\\r\n"), std::string::npos);
    EXPECT_TRUE(bytes.ends_with("\r\nC:\\caf\xC3\xA9.bas\r\n"));

    SettingsRecord back;
    ParseSettingsBytes(bytes, back, kLatin1);
    EXPECT_EQ(back, r);
}

TEST(ParseSettingsBytes, RoundTripOfEveryField) {
    SettingsRecord back;
    ParseSettingsBytes(SettingsFileBytes(Filled(), kLatin1), back, kLatin1);
    EXPECT_EQ(back, Filled());
}

struct ReadCase {
    const char* what;
    std::string bytes;
    SettingsRecord expected;
};

// What a parse leaves when it finds no lines. A default record will not do as this baseline,
// because its options, baud rate and COM port are not empty; the cases set just the fields their
// bytes supply.
SettingsRecord Emptied() {
    SettingsRecord r;
    r.compilerOptions.clear();
    r.linkerOptions.clear();
    r.baudRate = 0;
    r.comPort.clear();
    return r;
}

std::vector<ReadCase> ReadCases() {
    std::vector<ReadCase> cases;
    {
        // The end of the bytes closes a line as well as a line end does, so COM5 counts. The tenth
        // line is absent and testFile ends up empty.
        ReadCase c{"ninth line last, without a line end", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\n9600\r\nCOM5", Emptied()};
        c.expected.compilerFolder = "a";
        c.expected.sourceFile = "b";
        c.expected.sourceName = "c";
        c.expected.sourceFolder = "d";
        c.expected.csubName = "e";
        c.expected.compilerOptions = "f";
        c.expected.linkerOptions = "g";
        c.expected.baudRate = 9600;
        c.expected.comPort = "COM5";
        cases.push_back(c);
    }
    {
        // Lines eight to ten are absent, which gives baud rate 0 and two empty texts, not the
        // defaults 115200 and COM3.
        ReadCase c{"seven lines", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\n", Emptied()};
        c.expected.compilerFolder = "a";
        c.expected.sourceFile = "b";
        c.expected.sourceName = "c";
        c.expected.sourceFolder = "d";
        c.expected.csubName = "e";
        c.expected.compilerOptions = "f";
        c.expected.linkerOptions = "g";
        cases.push_back(c);
    }
    {
        // A read takes at most 259 characters. The first 259 of the 300 are kept, and reading
        // stops there: the remaining 41 do not become the next field, and the later fields stay
        // empty or 0.
        ReadCase c{"a 300-character second line spoils the rest",
                   "a\r\n" + std::string(300, 'x') + "\r\nc\r\nd\r\ne\r\nf\r\ng\r\n115200\r\nCOM3\r\nt\r\n", Emptied()};
        c.expected.compilerFolder = "a";
        c.expected.sourceFile = std::string(259, 'x');
        cases.push_back(c);
    }
    {
        // The other side of that limit: with 259 characters the line end is still found, so the
        // lines after it keep their places.
        ReadCase c{"a line of exactly 259 characters is taken whole",
                   "a\r\n" + std::string(259, 'y') + "\r\nc\r\nd\r\ne\r\nf\r\ng\r\n1\r\nCOM3\r\nt\r\n", Emptied()};
        c.expected = Filled();
        c.expected.compilerFolder = "a";
        c.expected.sourceFile = std::string(259, 'y');
        c.expected.sourceName = "c";
        c.expected.sourceFolder = "d";
        c.expected.csubName = "e";
        c.expected.compilerOptions = "f";
        c.expected.linkerOptions = "g";
        c.expected.baudRate = 1;
        c.expected.comPort = "COM3";
        c.expected.testFile = "t";
        cases.push_back(c);
    }
    {
        ReadCase c{"twelve lines: the last two are ignored",
                   SettingsFileBytes(Filled(), kLatin1) + "eleven\r\ntwelve\r\n", Filled()};
        cases.push_back(c);
    }
    {
        // The fifth line is empty, so csubName stays empty and the options still land in their own
        // fields. The baud rate skips the leading blank and stops at the first character after the
        // digits.
        ReadCase c{"bare LF ends lines too; digits then other characters", "a\nb\nc\nd\n\nf\ng\n 9600 baud\nCOM1\nt\n",
                   Emptied()};
        c.expected.compilerFolder = "a";
        c.expected.sourceFile = "b";
        c.expected.sourceName = "c";
        c.expected.sourceFolder = "d";
        c.expected.compilerOptions = "f";
        c.expected.linkerOptions = "g";
        c.expected.baudRate = 9600;
        c.expected.comPort = "COM1";
        c.expected.testFile = "t";
        cases.push_back(c);
    }
    {
        // The length 31 is given because a string built from the bare literal would end at the
        // NUL. The first line, a NUL b, yields just "a", yet the rest of that line is consumed:
        // COM3 is still found on line nine.
        ReadCase c{"a baud line without digits gives 0; a NUL cuts a value",
                   std::string("a\0b\r\n\r\n\r\n\r\n\r\n\r\n\r\nfast\r\nCOM3\r\n\r\n", 31), Emptied()};
        c.expected.compilerFolder = "a";
        c.expected.comPort = "COM3";
        cases.push_back(c);
    }
    {
        ReadCase c{"an empty file empties every field", "", Emptied()};
        cases.push_back(c);
    }
    return cases;
}

TEST(ParseSettingsBytes, EdgeCases) {
    for (const ReadCase& c : ReadCases()) {
        SettingsRecord r = Filled();  // every field is replaced, whatever it held
        ParseSettingsBytes(c.bytes, r, kLatin1);
        EXPECT_EQ(r, c.expected) << c.what;
    }
}

// Without the mark, the code page passed in has no say in the decoding, even when it is UTF-8. C3
// and A9 are read as two characters, and each takes two bytes in the record's UTF-8 text: C3 83
// and C2 A9.
TEST(ParseSettingsBytes, WithoutAMarkBytesAreLatin1EvenWhenTheyLookLikeUtf8) {
    SettingsRecord r;
    ParseSettingsBytes("\xC3\xA9\r\n", r, kUtf8);
    EXPECT_EQ(r.compilerFolder, "\xC3\x83\xC2\xA9");  // two characters, U+00C3 U+00A9
}

// The CSUB name and the COM port go through the code page; the folder does not. Both pages hold
// U+00E9, so the byte E9 comes back as C3 A9 with either one.
TEST(ParseSettingsBytes, EightBitFieldsKeepOnlyWhatTheCodePageHolds) {
    SettingsRecord r;
    ParseSettingsBytes("\r\n\r\n\r\n\r\n\xE9\r\n\r\n\r\n1\r\nCOM\xE9\r\n\r\n", r, kUtf8);
    EXPECT_EQ(r.csubName, "\xC3\xA9");
    EXPECT_EQ(r.comPort, "COM\xC3\xA9");
    ParseSettingsBytes("\r\n\r\n\r\n\r\n\xE9\r\n\r\n\r\n1\r\nCOM\xE9\r\n\r\n", r, kLatin1);
    EXPECT_EQ(r.csubName, "\xC3\xA9");
    // A character beyond the code page becomes its default character; the other fields keep it.
    const std::string utf8File =
        "\xEF\xBB\xBF\xE4\xB8\xAD\r\n\r\n\r\n\r\nA\xE4\xB8\xAD\r\n\r\n\r\n1\r\n\xE4\xB8\xAD\r\n\r\n";
    ParseSettingsBytes(utf8File, r, kLatin1);
    EXPECT_EQ(r.compilerFolder, "\xE4\xB8\xAD");
    EXPECT_EQ(r.csubName, "A?");
    EXPECT_EQ(r.comPort, "?");
}

TEST(CheckSettingsBytes, TellsAFileTheToolCannotReadBackByItsLine) {
    // The defaults end with an empty tenth line: without its line end, nine lines are left.
    const std::string nine = kDefaultsFile.substr(0, kDefaultsFile.size() - 2);
    const struct {
        const char* what;
        std::string bytes;
        int line;  // 0: a settings file
        std::string problem;
    } cases[] = {
        {"what the tool writes", SettingsFileBytes(Filled(), kLatin1), 0, ""},
        {"the defaults", kDefaultsFile, 0, ""},
        {"UTF-8 behind its mark", "\xEF\xBB\xBF\xE2\x82\xAC\r\n" + kDefaultsFile.substr(2), 0, ""},
        {"bare LF line ends, no end after the last", "\n\n\n\n\n-c\n-o\n115200\nCOM3\nt.bas", 0, ""},
        {"a hand-edited baud rate with blanks", "\n\n\n\n\n\n\n 9600 \nCOM3\n\n", 0, ""},
        {"junk after the tenth line is never read", kDefaultsFile + std::string("\0\x01", 2), 0, ""},
        {"binary bytes",
         std::string("\x7F"
                     "ELF\x01\x01\x01\0\0",
                     9),
         1, "holds the byte 0x7F, which is not text"},
        {"a NUL on line 3", std::string("a\r\nb\r\nc\0d\r\n", 10), 3, "holds the byte 0x00, which is not text"},
        {"a CR without its LF", "\r\nC:\\x\rC:\\y\r\n", 2, "holds the byte 0x0D, which is not text"},
        {"an empty file", "", 1, "is missing: a settings file has 10 lines, this one 0"},
        {"nine lines", nine, 10, "is missing: a settings file has 10 lines, this one 9"},
        {"a line the tool's read cuts", "\r\n" + std::string(260, 'x') + "\r\n", 2,
         "is longer than the 259 characters a settings line may hold"},
        {"no number for the baud rate", "\n\n\n\n\n\n\nfast\nCOM3\n\n", 8, "should hold the baud rate, a number"},
        {"an empty baud rate", "\n\n\n\n\n\n\n\nCOM3\n\n", 8, "should hold the baud rate, a number"},
    };
    for (const auto& c : cases) {
        const auto problem = CheckSettingsBytes(c.bytes);
        EXPECT_EQ(problem ? problem->line : 0, c.line) << c.what;
        EXPECT_EQ(problem ? problem->what : "", c.problem) << c.what;
    }
    // 259 characters, the most a read takes, of two bytes each in UTF-8.
    std::string wide = "\xEF\xBB\xBF";
    // The limit counts characters, not bytes: this line is 518 bytes long after the mark and still
    // passes.
    for (int i = 0; i < 259; ++i) wide += "\xC3\xA9";
    EXPECT_FALSE(CheckSettingsBytes(wide + "\r\n" + kDefaultsFile.substr(2)));
}

TEST(SettingsFile, SaveAndLoadThroughARealFile) {
    TempFolder tmp{"app"};
    const std::string path = tmp.File(kSettingsFileName);
    ASSERT_TRUE(SaveSettingsFile(path, Filled(), kLatin1));
    EXPECT_EQ(ReadFile(path), SettingsFileBytes(Filled(), kLatin1));

    // Saving replaces the old contents whole.
    ASSERT_TRUE(SaveSettingsFile(path, SettingsRecord{}, kLatin1));
    EXPECT_EQ(ReadFile(path), kDefaultsFile);

    // Starting from a filled record proves that the defaults come from the file and were not
    // simply there before.
    SettingsRecord r = Filled();
    ASSERT_TRUE(LoadSettingsFile(path, r, kLatin1));
    EXPECT_EQ(r, SettingsRecord{});
}

// A missing file differs from an empty one: loading fails and touches nothing, while empty bytes
// would clear the fields.
TEST(SettingsFile, NoFileLeavesEveryFieldAsItWas) {
    TempFolder tmp{"app"};
    SettingsRecord r = Filled();
    EXPECT_FALSE(LoadSettingsFile(tmp.File(kSettingsFileName), r, kLatin1));
    EXPECT_EQ(r, Filled());
}

TEST(SettingsFile, AFolderThatCannotBeWrittenIsReported) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TempFolder tmp{"app"};
    // Read and search rights stay, so only creating a file in the folder fails. TempFolder's
    // destructor gives the write right back before it removes the folder.
    std::filesystem::permissions(tmp.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(SaveSettingsFile(tmp.File(kSettingsFileName), Filled(), kLatin1));
    EXPECT_FALSE(std::filesystem::exists(tmp.File(kSettingsFileName)));
}

TEST(SettingsFile, APathThatIsNoFolderCannotBeWritten) {
    TempFolder tmp{"app"};
    // Works for every user, root included: the "folder" is a plain file.
    WriteFile(tmp.File("plain"), "x");
    const Status saved = SaveSettingsFile(tmp.File("plain") + kPathSep + kSettingsFileName, Filled(), kLatin1);
    ASSERT_FALSE(saved);
    // The message is the system's own text for the error, here that a part of the path is not a
    // folder.
    EXPECT_EQ(saved.Error().message, std::strerror(ENOTDIR));
}

TEST(SettingsFile, AFullDiskLeavesTheOldFileWholeAndSaysWhy) {
    // A file-size limit stands in for the full disk: a write past 64 bytes fails (EFBIG),
    // in a child process, so that the limit stays there.
    TempFolder tmp{"app"};
    const std::string path = tmp.File(kSettingsFileName);
    ASSERT_TRUE(SaveSettingsFile(path, SettingsRecord{}, kLatin1));
    // The child's expectations would not reach the parent's test result, so it sends the failure
    // text through this pipe and the outcome as its exit code.
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        // By default SIGXFSZ ends the process at the limit. Ignored, it lets the write return
        // EFBIG, which is the failure under test.
        signal(SIGXFSZ, SIG_IGN);
        // Filled() takes 101 bytes, so its write crosses the limit of 64. Shortening that record
        // to 64 bytes or fewer would make the save succeed.
        const rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        const Status saved = SaveSettingsFile(path, Filled(), kLatin1);
        const std::string reason = saved ? "" : saved.Error().message;
        (void)!write(report[1], reason.data(), reason.size());
        // _exit leaves at once, without running the destructor of the child's copy of tmp, which
        // would delete the folder the parent still checks.
        _exit(saved ? 0 : 1);
    }
    // The parent must close its own write end, or the read loop below would wait forever for an
    // end of input after the child is gone.
    close(report[1]);
    std::string reason;
    char c;
    while (read(report[0], &c, 1) == 1) reason += c;
    close(report[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1) << "a failed write counts as not saved";
    EXPECT_EQ(reason, std::strerror(EFBIG));
    EXPECT_EQ(ReadFile(path), kDefaultsFile) << "the old file stays whole";
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

// Saving has to write through the link to the file it names. Replacing the path itself would leave
// a plain file there and the shared file unchanged.
TEST(SettingsFile, ALinkedSettingsFileStaysALink) {
    TempFolder tmp{"app"};
    const std::string shared = tmp.File("shared.txt");
    WriteFile(shared, kDefaultsFile);
    std::filesystem::create_symlink(shared, tmp.File(kSettingsFileName));
    ASSERT_TRUE(SaveSettingsFile(tmp.File(kSettingsFileName), Filled(), kLatin1));
    EXPECT_TRUE(std::filesystem::is_symlink(tmp.File(kSettingsFileName)));
    EXPECT_EQ(ReadFile(shared), SettingsFileBytes(Filled(), kLatin1));
}

TEST(ChooseCsubName, ARefusalQuotesTheNameAsTypedAndKeepsTheOldOne) {
    // This switch outlives the test, so it is set back at the end; otherwise later tests in the
    // same process would get their messages in the other form.
    SetMessagesTakeUtf8(true);  // as the Windows tool's message boxes do
    SettingsRecord r;
    r.csubName = "OLD";
    // An umlaut the code page holds, and letters it lacks (its 8-bit form is "???").
    for (const std::string typed : {"Pr\u00fcfung", "\u30c6\u30b9\u30c8"}) {
        const std::string problem = ChooseCsubName(r, typed, kLatin1);
        EXPECT_TRUE(problem.starts_with("\"" + typed + "\" cannot be a CSUB name")) << problem;
        EXPECT_EQ(r.csubName, "OLD");
    }
    // An empty return text means the name was accepted and stored.
    EXPECT_EQ(ChooseCsubName(r, "PRUEFUNG", kLatin1), "");
    EXPECT_EQ(r.csubName, "PRUEFUNG");
    SetMessagesTakeUtf8(false);
}

}  // namespace
}  // namespace tarnwick
