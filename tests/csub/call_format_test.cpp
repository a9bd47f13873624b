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
        {"void f(int *a, int *b)", "INTEGER, INTEGER"},          // the "(" counts as the space before int
        {"void f(unsigned char *s, char* t)", "STRING, STRING"},
        {"void f(char *s)", "STRING"},                           // ... and before char
        {"void f(long long *a,int *b)", "INTEGER, "},            // a later parameter still needs its space
        {"void f(float *a, double *b, MMFLOAT *c)", "FLOAT, FLOAT, FLOAT"},
        {"void f(void)", ""},
        {"void f(long long *a,, unsigned int *b,)", "INTEGER, INTEGER"},
        {"void f(x, long long *a)", ", INTEGER"},                // a token that matches nothing keeps its ", "
        {"void f( long double *d)", "INTEGERFLOAT"},             // two tests pass: both words, nothing between
        {"void f(long long *a,", "INTEGER"},                      // no ")": the parameters run to the end
        {"void f", ""},                                           // no "(": the whole line is one token
    };
    CElfToCsub conversion(Services());
    conversion.m_Layout = Layout::Join;
    for (const Case& c : cases) {
        const std::string expected = std::string("' Call Format for SUB is \"  f ") + c.types;
        EXPECT_EQ(conversion.BuildCallFormat(c.line, "f"), expected) << c.line;
    }
    EXPECT_EQ(conversion.BuildCallFormat("void f(void *p)", "f"), "");
    conversion.m_Layout = Layout::Merge;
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
        {"void main(int *a, int *b)\n", "' Call Format for SUB is \"  MyCsub INTEGER, INTEGER \""},
        {"void main(char *s)\n", "' Call Format for SUB is \"  MyCsub STRING \""},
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
        Convert(MainOnly().Build(), Layout::Merge, c.source);
        EXPECT_EQ(SecondLine(Output()), c.second) << c.source;
    }
}

TEST_F(ConversionTest, JoinCommentsForEveryMatchingLine) {
    // "add" also occurs in adder's declaration, so add's block carries both comments.
    ElfBuilder b;
    b.symbols = {{"add", b.AddWords({1}) + 1, 4}, {"adder", b.AddWords({2}) + 1, 4}};
    Convert(b.Build(), Layout::Join,
            "/* helpers\n   void add is documented here */\nvoid add(long long *a, long long *b)\n"
            "void adder(long long *x)\n");
    const std::string out = Output();
    EXPECT_NE(out.find("CSUB add' Call Format for SUB is \"  add INTEGER, INTEGER \""
                       "' Call Format for SUB is \"  add INTEGER \"\r\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("CSUB adder' Call Format for SUB is \"  adder INTEGER \"\r\n"), std::string::npos) << out;
}

TEST_F(ConversionTest, DeclarationsAreSearchedInWholeLines) {
    // Declarations longer than 99 characters, or starting after the 99th, are found whole.
    std::string ten = "void main(", eleven;
    for (int i = 1; i <= 10; ++i) ten += std::string(i > 1 ? ", " : "") + "long long *argument_" + std::to_string(i);
    eleven = ten + ", long long *argument_11)\n";
    ten += ")\n";
    ASSERT_GT(ten.size(), 99u);
    std::string tenTypes = "INTEGER";
    for (int i = 2; i <= 10; ++i) tenTypes += ", INTEGER";
    struct Case {
        std::string source;
        std::string types;
    };
    const Case cases[] = {
        {std::string(95, ' ') + "void main(long long *a)\n", "INTEGER"},
        {ten, tenTypes},
        {eleven, tenTypes + ", INTEGER"},
    };
    for (const Case& c : cases) {
        Convert(MainOnly().Build(), Layout::Merge, c.source);
        EXPECT_EQ(SecondLine(Output()), "' Call Format for SUB is \"  MyCsub " + c.types + " \"") << c.source;
    }
}

TEST_F(ConversionTest, MissingSourceIsAWarningAndTheFileStillWritten) {
    const auto result = Convert(MainOnly().Build(), Layout::Merge, std::nullopt);
    EXPECT_TRUE(reporter.messages.empty());
    EXPECT_EQ(result.warnings,
              std::vector<std::string>{"warning: C Program File Open Error, skipping parameter insertin in CSUB"});
    EXPECT_GT(result.fileSize, 0u);
    EXPECT_EQ(SecondLine(Output()), "");
}

}  // namespace
}  // namespace tarnwick::test
