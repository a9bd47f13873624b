// Fault and error lines in a board's console output, however the line cuts it and
// whatever escape sequences stand around them.
#include "console/board_report.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

struct Expected {
    BoardReport::Kind kind;
    std::string line;
    std::uint32_t pc = 0, lr = 0;
};

struct ReportCase {
    const char* label;
    std::string output;  // what the board sent
    std::vector<Expected> reports;
};

constexpr auto kFault = BoardReport::Kind::Fault;
constexpr auto kError = BoardReport::Kind::Error;

void ExpectReports(const std::vector<BoardReport>& got, const ReportCase& c, const std::string& how) {
    ASSERT_EQ(got.size(), c.reports.size()) << c.label << " (" << how << ")";
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, c.reports[i].kind) << c.label << " (" << how << ") #" << i;
        EXPECT_EQ(got[i].line, c.reports[i].line) << c.label << " (" << how << ") #" << i;
        EXPECT_EQ(got[i].pc, c.reports[i].pc) << c.label << " (" << how << ") #" << i;
        EXPECT_EQ(got[i].lr, c.reports[i].lr) << c.label << " (" << how << ") #" << i;
    }
}

// Every report of `output` fed in pieces cut at `cuts`, the one left unended included.
std::vector<BoardReport> FeedInPieces(const std::string& output, const std::vector<std::size_t>& cuts) {
    BoardReportDetector detector;
    std::vector<BoardReport> all;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        for (BoardReport& r : detector.Feed(std::string_view(output).substr(from, cut - from))) all.push_back(r);
        from = cut;
    }
    for (BoardReport& r : detector.Feed(std::string_view(output).substr(from))) all.push_back(r);
    if (auto last = detector.Finish()) all.push_back(*last);
    return all;
}

class Reports : public ::testing::TestWithParam<ReportCase> {};

TEST_P(Reports, FoundWhereverTheReadsCutTheLine) {
    const ReportCase& c = GetParam();
    ExpectReports(FeedInPieces(c.output, {}), c, "in one piece");
    std::vector<std::size_t> everyByte;
    for (std::size_t i = 1; i < c.output.size(); ++i) everyByte.push_back(i);
    ExpectReports(FeedInPieces(c.output, everyByte), c, "byte by byte");
    for (std::size_t cut = 1; cut < c.output.size(); ++cut)
        ExpectReports(FeedInPieces(c.output, {cut}), c, "cut at " + std::to_string(cut));
}

// A note shown at a report's end comes after its whole line, CR LF included, and before
// anything of the next line.
TEST_P(Reports, EndIsRightAfterTheLine) {
    const ReportCase& c = GetParam();
    BoardReportDetector detector;
    for (const BoardReport& r : detector.Feed(c.output)) {
        ASSERT_LE(r.end, c.output.size()) << c.label;
        const std::string before = c.output.substr(0, r.end);
        EXPECT_EQ(before.back(), '\n') << c.label << ": " << before;
        EXPECT_NE(before.find(r.line.substr(0, 10)), std::string::npos) << c.label;
        EXPECT_NE(c.output.substr(r.end, 1), "\n") << c.label;
    }
}

const ReportCase kReportCases[] = {
    {"picomite serial fault",
     "RAN x\r\n*** FAULT PC=1001236C LR=10012357 SP=20041F60 CFSR=00020000 HFSR=40000000\r\n",
     {{kFault, "*** FAULT PC=1001236C LR=10012357 SP=20041F60 CFSR=00020000 HFSR=40000000", 0x1001236C, 0x10012357}}},
    {"picomite usb fault",
     "\r\nPC=10012360 LR=1001234d\r\n",
     {{kFault, "PC=10012360 LR=1001234d", 0x10012360, 0x1001234D}}},
    // The USB console's line as the port goes with the reset: no line end ever comes.
    {"usb fault without its end",
     "out\r\nPC=10012360 LR=1001234D",
     {{kFault, "PC=10012360 LR=1001234D", 0x10012360, 0x1001234D}}},
    {"picomite error in a program",
     "[12] x = 1 / 0\r\nError : Divide by zero\r\n\x1b[?7h> ",
     {{kError, "Error : Divide by zero"}}},
    {"cmm2 error in a program",
     "Error in line 12: Divide by zero\r\n\x1b[?25h\x1b[37m\x1b[m\r\n> ",
     {{kError, "Error in line 12: Divide by zero"}}},
    {"cmm2 error in an included file",
     "Error in lib.inc line 3: Dimensions\r\n",
     {{kError, "Error in lib.inc line 3: Dimensions"}}},
    // Colours and the PicoMite's line start around the lines, and one inside.
    {"escape sequences around",
     "\x1b[?7h\x1b[31mError : Not \x1b[1mdeclared\x1b[0m\r\n\x1b[32m*** FAULT PC=00000010 LR=FFFFFFF9 SP=2\x1b[0m\n",
     {{kError, "Error : Not declared"}, {kFault, "*** FAULT PC=00000010 LR=FFFFFFF9 SP=2", 0x10, 0xFFFFFFF9}}},
    // LF alone ends a line too, and two reports in one read come apart.
    {"two in one read", "Error : a\nError : b\n", {{kError, "Error : a"}, {kError, "Error : b"}}},
    // A program's own lines that only look like them.
    {"look-alikes",
     "Errors : none\r\nError in the sums\r\nError : \r\n ERROR : x\r\nThe Error : x\r\n"
     "*** FAULT PC=1234 LR=5678 SP=0\r\n*** FAULT PC=1001236C LR=10012357X\r\nPC=10012360 LR=1001234D SP=1\r\n"
     "pc=10012360 LR=1001234D\r\nPC=1001236G LR=1001234D\r\nError in line x: y\r\nError: Unknown command\r\n",
     {}},
    {"nothing at all", "", {}},
};

INSTANTIATE_TEST_SUITE_P(Board, Reports, ::testing::ValuesIn(kReportCases),
                         [](const ::testing::TestParamInfo<ReportCase>& info) {
                             std::string name;
                             for (char ch : std::string(info.param.label))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

}  // namespace
}  // namespace tarnwick
