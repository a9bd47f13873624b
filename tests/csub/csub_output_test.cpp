// The way a .bas text leaves the conversion: through a buffering sink, into a file that
// is replaced whole or not at all, past the long-line check and to the clipboard.
#include "csub/csub_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/replace_file.h"
#include "common/text_sink.h"
#include "csub/limit_warnings.h"
#include "recording_clipboard.h"
#include "support.h"

namespace tarnwick::test {
namespace {

namespace fs = std::filesystem;

// A sink with a tiny buffer, keeping the pieces it is handed.
class PieceSink final : public TextSink {
public:
    PieceSink() : TextSink(8) {}
    std::vector<std::string> pieces;

private:
    void Take(std::string_view piece) override { pieces.emplace_back(piece); }
};

std::string Joined(const std::vector<std::string>& pieces) {
    std::string all;
    for (const std::string& p : pieces) all += p;
    return all;
}

TEST(TextSink, PiecesArriveInOrderWhateverTheirSizeAgainstTheBuffer) {
    PieceSink sink;
    const std::vector<std::string> appended = {
        "abc",                   // fits
        "defgh",                 // fills the buffer exactly
        "i",                     // one past: the full buffer goes first
        "0123456789abcdefghij",  // larger than the buffer: handed on as it is
        "",                      // nothing
        "klmnopq",               // fits after a spill
    };
    std::string expected;
    for (const std::string& a : appended) {
        sink.Append(a);
        expected += a;
    }
    sink.Flush();
    EXPECT_EQ(Joined(sink.pieces), expected);
    for (const std::string& p : sink.pieces) EXPECT_FALSE(p.empty());
    sink.Flush();  // nothing left: no empty piece
    EXPECT_EQ(Joined(sink.pieces), expected);
}

TEST(LongLineFinder, FindsTheSameLinesWhereverThePiecesAreCut) {
    const std::string longLine(300, 'x');
    const std::string text = "'File a.bas\r\n" + longLine + "\r\nshort\r\rlone CR\nlone LF\r\n" +
                             std::string(256, 'y') + "\r\n" + std::string(255, 'z') + "\r\n" + longLine;
    // Only CR LF ends a line, so "short ... lone LF" is line 3. Long: 2 (300 characters),
    // 4 (256) and 6 (300, no CR LF after it); 5 has exactly 255.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        LongLineFinder finder;
        finder.Scan(text.substr(0, cut));
        finder.Scan(text.substr(cut));
        finder.Finish();
        ASSERT_EQ(finder.Count(), 3u) << "cut at " << cut;
        ASSERT_EQ(finder.Kept().size(), 3u);
        EXPECT_EQ(finder.Kept()[0].number, 2u);
        EXPECT_EQ(finder.Kept()[0].text, longLine);
        EXPECT_EQ(finder.Kept()[1].number, 4u);
        EXPECT_EQ(finder.Kept()[1].text.size(), 256u);
        EXPECT_EQ(finder.Kept()[2].number, 6u);
    }
}

TEST(LongLineFinder, KeepsTheFirstTenAndCountsTheRest) {
    LongLineFinder finder;
    for (int i = 0; i < 25; ++i) finder.Scan(std::string(256, 'n') + "\r\n");
    finder.Finish();
    EXPECT_EQ(finder.Count(), 25u);
    ASSERT_EQ(finder.Kept().size(), LongLineFinder::kMostKept);
    EXPECT_EQ(finder.Kept().back().number, 10u);
}

class FileReplacementTest : public ::testing::Test {
protected:
    TempFolder tmp{"file-replacement"};
    std::string target = tmp.File("out.bas");
    // Nothing but the listed names in the folder: no temporary file left behind.
    void ExpectOnly(const std::vector<std::string>& names) {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(tmp.Path())) found.push_back(e.path().filename().string());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, names);
    }
};

TEST_F(FileReplacementTest, CommitReplacesTheOldFileWithEveryPiece) {
    WriteFile(target, "old");
    FileReplacement file(target);
    ASSERT_TRUE(file.IsOpen());
    file.Write("new ");
    EXPECT_EQ(ReadFile(target), "old");  // not seen before Commit
    file.Write("text");
    EXPECT_EQ(file.Commit().status, ReplaceResult::Status::Replaced);
    EXPECT_EQ(ReadFile(target), "new text");
    ExpectOnly({"out.bas"});
}

TEST_F(FileReplacementTest, WithoutCommitTheOldFileStaysAndTheNewOneGoes) {
    WriteFile(target, "old");
    {
        FileReplacement file(target);
        file.Write("half");
    }
    EXPECT_EQ(ReadFile(target), "old");
    ExpectOnly({"out.bas"});
}

TEST_F(FileReplacementTest, FailuresLeaveNothingBehindAndSayWhy) {
    fs::create_directory(target);  // a folder where the file should go
    FileReplacement onFolder(target);
    onFolder.Write("text");
    const ReplaceResult r = onFolder.Commit();
    EXPECT_EQ(r.status, ReplaceResult::Status::CannotWrite);
    EXPECT_FALSE(r.reason.empty());
    EXPECT_TRUE(fs::is_directory(target));
    ExpectOnly({"out.bas"});

    FileReplacement nowhere(tmp.File("missing/out.bas"));  // a folder that is not there
    EXPECT_FALSE(nowhere.IsOpen());
    nowhere.Write("text");
    const ReplaceResult n = nowhere.Commit();
    EXPECT_EQ(n.status, ReplaceResult::Status::CannotCreate);
    EXPECT_FALSE(n.reason.empty());
}

// A program kept elsewhere and linked into the folder: the file it names gets the new
// bytes, the link stays a link, and the file keeps its permissions.
TEST_F(FileReplacementTest, ALinkIsFollowedAndTheFileKeepsItsPermissions) {
    fs::create_directory(tmp.Path() / "shared");
    const std::string real = tmp.File("shared/prog.bas");
    WriteFile(real, "old");
    fs::permissions(real,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write);
    fs::create_symlink("shared/prog.bas", target);
    EXPECT_EQ(ReplaceFileContents(target, "new").status, ReplaceResult::Status::Replaced);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(target)));
    EXPECT_EQ(ReadFile(real), "new");
    EXPECT_EQ(fs::status(real).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write);
    ExpectOnly({"out.bas", "shared"});
    std::vector<std::string> shared;
    for (const auto& e : fs::directory_iterator(tmp.Path() / "shared")) shared.push_back(e.path().filename().string());
    EXPECT_EQ(shared, std::vector<std::string>{"prog.bas"});
}

TEST_F(FileReplacementTest, DeliveredTextReachesFileClipboardAndLineCheckAlike) {
    // Larger than the sink's buffer, with a long line across its edge.
    std::string text;
    for (int i = 0; i < 9000; ++i) text += "    01234567 89ABCDEF\r\n";
    text += std::string(300, 'L') + "\r\nEND CSUB";
    RecordingClipboard clipboard;
    LongLineFinder lines;
    const auto written = DeliverCsubText([&](TextSink& out) { out.Append(text); }, target, clipboard, lines);
    EXPECT_EQ(written, text.size());
    EXPECT_EQ(ReadFile(target), text);
    EXPECT_EQ(clipboard.text, text);
    ASSERT_EQ(lines.Count(), 1u);
    EXPECT_EQ(lines.Kept()[0].number, 9001u);

    NoClipboard none;  // no clipboard: nothing is kept for it, the file is the same
    LongLineFinder again;
    fs::remove(target);
    DeliverCsubText([&](TextSink& out) { out.Append(text); }, target, none, again);
    EXPECT_EQ(ReadFile(target), text);
}

}  // namespace
}  // namespace tarnwick::test
