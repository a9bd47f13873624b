// The call-format comment: finding the declaration, the type words, comment stripping.
#include "conversion_fixture.h"

namespace tarnwick::test {
namespace {

ElfBuilder MainOnly() {
    ElfBuilder b;
    b.symbols = {{"main", b.AddWords({0x0B000001}) + 1, 4}};
    return b;
}

std::string SecondLine(const std::string& text) {
    const auto start = text.find("\r\n") + 2;
    return text.substr(start, text.find("\r\n", start) - start);
}

TEST(StripComments, RemovesCommentText) {
    struct Case {
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        {"void main(long long *a /* count */, MMFLOAT *b)", "void main(long long *a , MMFLOAT *b)"},
        {"a /* one */ b /* two */ c", "a  b  c"},
        {"void f(int *a) // trailing", "void f(int *a) "},
        {"x */ void tail(int *a)", "/ void tail(int *a)"},           // end of a block comment: "*/" goes, "/" stays
        {"void f(int *a) /* open", "void f(int *a) "},                // the character before "/*" goes, one space added
        {"/* opens here void f", "/* opens here void f "},           // "/*" first: kept whole, one space added
        {"/* opens // here", "/* opens "},                           // ... then the "//" rule applies
        {"a */ b /* c", "/ b "},                                      // "*/" before "/*": everything from "/*" goes
        {"no comments at all", "no comments at all"},
    };
    for (const Case& c : cases) EXPECT_EQ(StripComments(c.line), c.expected) << c.line;
}

TEST_F(ConversionTest, BuildCallFormatTypeWords) {
    struct Case {
        const char* line;
        const char* types;  // what follows "  name "
    };
    const Case cases[] = {
        {"void f(long long *a, MMFLOAT *b)", "INTEGER, FLOAT"},
        {"void f(int *a, int *b)", ", INTEGER"},                 // the first token has no space before int
        {"void f(unsigned char *s, char* t)", "STRING, STRING"},
        {"void f(char *s)", ""},
        {"void f(float *a, double *b, MMFLOAT *c)", "FLOAT, FLOAT, FLOAT"},
        {"void f(void)", ""},
        {"void f(long long *a,, unsigned int *b,)", "INTEGER, INTEGER"},
        {"void f(x, long long *a)", ", INTEGER"},                // a token that matches nothing keeps its ", "
        {"void f( long double *d)", "INTEGERFLOAT"},             // two tests pass: both words, nothing between
        {"void f(long long *a,", "INTEGER"},                      // no ")": the parameters run to the end
        {"void f", ""},                                           // no "(": the whole line is one token
    };
    CElfToCsub conversion(Services());
    conversion.m_Mode = kModeJoin;
    for (const Case& c : cases) {
        const std::string expected = std::string("' Call Format for SUB is \"  f ") + c.types;
        EXPECT_EQ(conversion.BuildCallFormat(c.line, "f"), expected) << c.line;
    }
    EXPECT_EQ(conversion.BuildCallFormat("void f(void *p)", "f"), "");
    conversion.m_Mode = kModeMerge;
    conversion.m_CsubName = "MyCsub";
    EXPECT_EQ(conversion.BuildCallFormat("void main(long long *a)", "main"),
              "' Call Format for SUB is \"  MyCsub INTEGER");
}

TEST_F(ConversionTest, MergeCommentExamples) {
    struct Case {
        const char* source;
        const char* second;
    };
    const Case cases[] = {
        {"void main(long long *a, MMFLOAT *b)\n", "' Call Format for SUB is \"  MyCsub INTEGER, FLOAT \""},
        {"void main(int *a, int *b)\n", "' Call Format for SUB is \"  MyCsub , INTEGER \""},
        {"void main(void)\n", "' Call Format for SUB is \"  MyCsub  \""},
        {"void main(long long *a /* count */, MMFLOAT *b)\n", "' Call Format for SUB is \"  MyCsub INTEGER, FLOAT \""},
        {"long long main(long long *a)\n", ""},                       // no "void " on the line
        {"void main(void *p)\n", ""},                                 // "void " in the parameters
        {"void main(long long *a);\r\nvoid main(MMFLOAT *x)\r\n", "' Call Format for SUB is \"  MyCsub FLOAT \""},
        // Split declarations: the first line alone is searched.
        {"void main(\nlong long *a, MMFLOAT *b)\n", "' Call Format for SUB is \"  MyCsub  \""},
        {"void main\n(long long *a, MMFLOAT *b)\n", "' Call Format for SUB is \"  MyCsub  \""},
    };
    for (const Case& c : cases) {
        Convert(MainOnly().Build(), kModeMerge, c.source);
        EXPECT_EQ(SecondLine(Output()), c.second) << c.source;
    }
}

TEST_F(ConversionTest, JoinCommentsForEveryMatchingLine) {
    // "add" also occurs in adder's declaration, so add's block carries both comments.
    ElfBuilder b;
    b.symbols = {{"add", b.AddWords({1}) + 1, 4}, {"adder", b.AddWords({2}) + 1, 4}};
    Convert(b.Build(), kModeJoin,
            "/* helpers\n   void add is documented here */\nvoid add(long long *a, long long *b)\n"
            "void adder(long long *x)\n");
    const std::string out = Output();
    EXPECT_NE(out.find("CSUB add' Call Format for SUB is \"  add INTEGER, INTEGER \""
                       "' Call Format for SUB is \"  add INTEGER \"\r\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("CSUB adder' Call Format for SUB is \"  adder INTEGER \"\r\n"), std::string::npos) << out;
}

TEST_F(ConversionTest, SourceLinesAreSearchedInPiecesOf99Characters) {
    // The declaration starts after 95 characters: the piece boundary cuts it.
    const std::string pad(95, ' ');
    Convert(MainOnly().Build(), kModeMerge, pad + "void main(long long *a)\n");
    EXPECT_EQ(SecondLine(Output()), "");
    // Within 99 characters it is found.
    Convert(MainOnly().Build(), kModeMerge, std::string(60, ' ') + "void main(long long *a)\n");
    EXPECT_EQ(SecondLine(Output()), "' Call Format for SUB is \"  MyCsub INTEGER \"");
}

TEST_F(ConversionTest, MissingSourceIsReportedAndTheFileStillWritten) {
    const auto result = Convert(MainOnly().Build(), kModeMerge, std::nullopt);
    EXPECT_EQ(reporter.messages,
              std::vector<std::string>{"C Program File Open Error, skipping parameter insertin in CSUB"});
    EXPECT_GT(result.fileSize, 0u);
    EXPECT_EQ(SecondLine(Output()), "");
}

}  // namespace
}  // namespace tarnwick::test
