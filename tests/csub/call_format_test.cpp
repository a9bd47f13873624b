// The call-format comment: the type words of a parameter list, and which declaration a
// function's comment comes from.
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

TEST(CallFormat, TypeWordsOfAParameterList) {
    struct Case {
        const char* parameters;
        const char* types;  // what follows "  f "
    };
    const Case cases[] = {
        {"long long *a, MMFLOAT *b", "INTEGER, FLOAT"},
        {"int *a, int *b", "INTEGER, INTEGER"},  // the "(" counts as the space before int
        {"unsigned char *s, char* t", "STRING, STRING"},
        {"char *s", "STRING"},                 // ... and before char
        {"long long *a,int *b", "INTEGER, "},  // a later parameter still needs its space
        {"float *a, double *b, MMFLOAT *c", "FLOAT, FLOAT, FLOAT"},
        {"void", ""},
        {"", ""},
        {"long long *a,, unsigned int *b,", "INTEGER, INTEGER"},
        {"x, long long *a", ", INTEGER"},     // a parameter that matches nothing keeps its ", "
        {" long double *d", "INTEGERFLOAT"},  // two tests pass: both words, nothing between
        {"long long *a, double (*f)(double, double)", "INTEGER, FLOAT"},  // commas inside parentheses stay
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallFormatOf(c.parameters, "f"), std::string("' Call Format for SUB is \"  f ") + c.types)
            << c.parameters;
    EXPECT_EQ(CallFormatOf("void *p", "f"), "") << "a void pointer has no BASIC type";
}

TEST_F(ConversionTest, MainsCommentComesFromItsOwnDeclaration) {
    struct Case {
        const char* source;
        const char* second;
    };
    const Case cases[] = {
        {"void main(long long *a, MMFLOAT *b)\n", "' Call Format for SUB is \"  MyCsub INTEGER, FLOAT \""},
        {"void main(void)\n{\n}\n", "' Call Format for SUB is \"  MyCsub  \""},
        {"void main(long long *a /* char *count */, MMFLOAT *b) {}\n",
         "' Call Format for SUB is \"  MyCsub INTEGER, FLOAT \""},
        // A function whose name main's begins: its parameters are its own.
        {"void main_helper(char *s, double *d);\nvoid main(long long *a)\n{\n}\n",
         "' Call Format for SUB is \"  MyCsub INTEGER \""},
        // Any return type.
        {"long long main(long long *a) { return *a; }\n", "' Call Format for SUB is \"  MyCsub INTEGER \""},
        // The definition over a prototype that says otherwise; over several lines.
        {"void main(long long *a);\r\nvoid main(\r\n    MMFLOAT *x,\r\n    char *s)\r\n{\r\n}\r\n",
         "' Call Format for SUB is \"  MyCsub FLOAT, STRING \""},
        {"void main\n(long long *a, MMFLOAT *b);\n", "' Call Format for SUB is \"  MyCsub INTEGER, FLOAT \""},
        {"void main(void *p) {}\n", ""},  // a void pointer has no BASIC type
        {"// void main(long long *a)\n", ""},
    };
    for (const Case& c : cases) {
        const ConversionResult result = Convert(MainOnly().Build(), Layout::Merge, c.source);
        EXPECT_EQ(SecondLine(Output()), c.second) << c.source;
        // No comment: a warning says so, and what run then needs.
        const bool warned =
            !result.warnings.empty() && result.warnings[0].rfind("warning: no call-format comment for main (", 0) == 0;
        EXPECT_EQ(warned, std::string(c.second).empty()) << c.source << ::testing::PrintToString(result.warnings);
    }
}

TEST_F(ConversionTest, EachJoinBlockHasItsOwnFunctionsComment) {
    // fn1 is the start of fn10 to fn19; draw of draw_line; sum is called inside main.
    ElfBuilder b;
    std::string source;
    for (int i = 1; i <= 25; ++i) {
        const std::string name = "fn" + std::to_string(i);
        b.symbols.push_back({name, b.AddWords({static_cast<std::uint32_t>(i)}) + 1, 4});
        source += "void " + name + "(" + (i == 1 ? "char *s" : "long long *a") + ") {}\n";
    }
    b.symbols.push_back({"draw", b.AddWords({0xD}) + 1, 4});
    b.symbols.push_back({"draw_line", b.AddWords({0xE}) + 1, 4});
    b.symbols.push_back({"sum", b.AddWords({0xF}) + 1, 4});
    source +=
        "void draw_line(long long *x, long long *y, MMFLOAT *w);\nvoid draw(char *what);\n"
        "long long sum(long long *a, long long *b);\n"
        "void main(long long *a) { sum(a, a); }\nvoid draw(char *what) {}\n";
    const ConversionResult result = Convert(b.Build(), Layout::Join, source);
    const std::string out = Output();
    EXPECT_NE(out.find("CSUB fn1' Call Format for SUB is \"  fn1 STRING \"\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("CSUB fn12' Call Format for SUB is \"  fn12 INTEGER \"\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("CSUB draw' Call Format for SUB is \"  draw STRING \"\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("CSUB draw_line' Call Format for SUB is \"  draw_line INTEGER, INTEGER, FLOAT \"\r\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("CSUB sum' Call Format for SUB is \"  sum INTEGER, INTEGER \"\r\n"), std::string::npos) << out;
    for (const std::string& w : result.warnings)
        EXPECT_EQ(w.find("characters, but MMBasic reads at most"), std::string::npos) << w;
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
