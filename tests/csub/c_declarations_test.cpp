// Finding the functions a C source declares at file scope: whole names, any return type,
// over several lines, past comments, literals and preprocessor lines, and never a call.
#include "csub/c_declarations.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// name|return type|parameters|d (definition) or p (prototype), one declaration a string.
std::vector<std::string> Found(std::string_view source) {
    // Flattens each declaration to one string, so a case compares a whole result at once and a
    // failure prints readable text. The finder's order is kept, which makes the expected lists
    // order-sensitive. The line number and ReturnsValue() are left out; the last test checks
    // those.
    std::vector<std::string> out;
    for (const FunctionDeclaration& d : FindFunctionDeclarations(source))
        out.push_back(d.name + "|" + d.returnType + "|" + d.parameters + "|" + (d.definition ? "d" : "p"));
    return out;
}

// Several cases put text that looks like a declaration beside a real one, so a false hit fails as
// surely as a missed function: in the first, the call main_helper(0, 0) inside main's body must
// not add a third entry.
TEST(CDeclarations, FindsEachFunctionByItsWholeNameAndNoCall) {
    struct Case {
        const char* what;
        // The UTF-8 case splits its literal after \x9F because a hex escape takes in every hex
        // digit that follows, and the "e" of the name is one.
        const char* source;
        // Parameters keep their spacing, with each comment and each line break turned into one
        // space: in the multi-line case 1 + 1 + 1 + 5 = 8 spaces stand before MMFLOAT, for the
        // blank, the comment, the line break and the indent.
        std::vector<std::string> expected;
    } cases[] = {
        {"a prototype, then a definition whose name the prototype's begins with",
         "void main_helper(char *s, double *d);\nvoid main(long long *a) { main_helper(0, 0); }\n",
         {"main_helper|void|char *s, double *d|p", "main|void|long long *a|d"}},
        {"any return type; calls inside a body are not declarations",
         "long long sum(long long *a, long long *b) { return *a + *b; }\n"
         "void main(long long *a, long long *b, long long *c) { *c = sum(a, b); }\n",
         {"sum|long long|long long *a, long long *b|d", "main|void|long long *a, long long *b, long long *c|d"}},
        {"over several lines, with comments in and around it",
         "/* void main(int *wrong) */\n"
         "static void\n"
         "main(long long *a, // the count\n"
         "     MMFLOAT *b /* the scale */)\n"
         "{\n}\n",
         {"main|static void|long long *a,        MMFLOAT *b  |d"}},
        {"string and character literals that look like declarations",
         "const char *text = \"void main(char *s)\";\nchar c = '(';\nvoid main(double *x) {}\n",
         {"main|void|double *x|d"}},
        {"preprocessor lines, also continued over lines",
         "#define CALL(x) void x(int *a)\n#define LONG \\\n  void other(char *s)\n#include \"cmm2.h\"\n"
         "void main(long long *a) {}\n",
         {"main|void|long long *a|d"}},
        {"an initializer calls, a pointer is a variable, a typedef names a type",
         "int limit = compute(3);\nvoid (*hook)(long long *a);\ntypedef void handler(long long *a);\n"
         "void main(long long *a) {}\n",
         {"main|void|long long *a|d"}},
        {"a macro invocation at file scope and attributes",
         "EXPORT_SYMBOL(main);\n__attribute__((noinline)) void f(long long *a) __attribute__((used));\n"
         "void __attribute__((section(\".text.x\"))) g(double *d) {}\n",
         {"f|void|long long *a|p", "g|void|double *d|d"}},
        {"pointers returned, nested parentheses in the parameters",
         "char *name(long long *i);\nvoid apply(void (*fn)(int, int), long long *a);\n",
         {"name|char *|long long *i|p", "apply|void|void (*fn)(int, int), long long *a|p"}},
        {"several declarators, struct types, bodies of structs skipped",
         "struct point { int (*f)(int x); int y; };\nstruct point make(long long *x), *other(char *s);\n",
         {"make|struct point|long long *x|p", "other|struct point *|char *s|p"}},
        {"UTF-8 letters in names, CR LF line ends",
         "void gr\xC3\xB6\xC3\x9F"
         "e(long long *a)\r\n{\r\n}\r\n",
         {"gr\xC3\xB6\xC3\x9F"
          "e|void|long long *a|d"}},
        {"nothing closed: a cut-off file finds what it can",
         "void main(long long *a) {\n  if (x) {\n",
         {"main|void|long long *a|d"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Found(c.source), c.expected) << c.what;
}

TEST(CDeclarations, KnowsWhatReturnsAValueAndWhereItStands) {
    const auto found = FindFunctionDeclarations(
        "\n\nvoid a(void);\nvoid *b(void);\nstatic inline int c(void);\n"
        "\nunsigned\nlong long d(void) {}\n");
    // Ends the test on a wrong count, since the indexing below would run past a shorter vector.
    ASSERT_EQ(found.size(), 4u);
    EXPECT_FALSE(found[0].ReturnsValue());
    // The star decides: plain void returns nothing, void * returns a pointer.
    EXPECT_TRUE(found[1].ReturnsValue());
    EXPECT_TRUE(found[2].ReturnsValue());
    EXPECT_TRUE(found[3].ReturnsValue());
    EXPECT_EQ(found[0].line, 3u);
    EXPECT_EQ(found[3].line, 8u);
}

}  // namespace
}  // namespace tarnwick
