// Placing a message about the user's source where an editor can jump: the line of the
// function or variable the message begins with, as gcc writes "FILE:LINE: error: ".
#include "csub/source_places.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

constexpr std::string_view kSource = R"(#include <string.h>
#define counter not_this_one
/* int counter; in a comment */
static const char *names = "int counter;";
int counter;
static long long (*const operations[2])(long long, long long) = {0, 0};

int helper(int x);

int helper(int x)
{
    return x + counter;
}

void main(long long *a)
{
    static int calls;
    *a = helper(calls++);
}
)";

TEST(SourcePlaces, FindsTheLineOfEachKindOfName) {
    const SourcePlaces places("dir/prog.c", kSource);
    struct Case {
        const char* name;
        std::optional<std::size_t> line;
    } cases[] = {
        {"counter", 5},                     // not the macro, the comment or the string before it
        {"operations", 6},                  // an array of function pointers
        {"helper", 10},                     // the definition, not the declaration before it
        {"main", 15},       {"calls", 17},  // a static inside a function
        {"names", 4},       {"missing", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(places.LineOf(c.name), c.line) << c.name;
}

TEST(SourcePlaces, PlacesAMessageThatBeginsWithANameOfTheSource) {
    const SourcePlaces places("dir/prog.c", kSource);
    EXPECT_EQ(places.Placed("error", "main uses counter (in .bss), which is writable"),
              "dir/prog.c:15: error: main uses counter (in .bss), which is writable");
    EXPECT_EQ(places.Placed("warning", "operations is a table of pointers"),
              "dir/prog.c:6: warning: operations is a table of pointers");
    EXPECT_EQ(places.Placed("error", "main's word at 0x00000010 is not the linked one"),
              "dir/prog.c:15: error: main's word at 0x00000010 is not the linked one");
    // Names the source does not declare (a library routine, our own words) stay unplaced.
    EXPECT_EQ(places.Placed("error", "memcpy calls itself"), "memcpy calls itself");
    EXPECT_EQ(places.Placed("error", "The CSUB P would not be the linked code"),
              "The CSUB P would not be the linked code");
    // Nothing to read, nothing placed.
    EXPECT_EQ(SourcePlaces("x.c", "").Placed("error", "main uses x"), "main uses x");
}

}  // namespace
}  // namespace tarnwick
