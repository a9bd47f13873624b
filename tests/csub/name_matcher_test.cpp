// The one-pass name search must find exactly what a search name by name finds.
#include <gtest/gtest.h>

#include <random>

#include "csub/name_matcher.h"

namespace tarnwick {
namespace {

// The reference result: one find per name, so the indices come out ascending and each at most
// once, however often its name occurs. The tests compare whole vectors, so NamesIn must keep this
// order too.
std::vector<std::uint32_t> Naive(const std::vector<std::string>& names, const std::string& line) {
    std::vector<std::uint32_t> found;
    for (std::uint32_t i = 0; i < names.size(); ++i)
        if (line.find(names[i]) != std::string::npos) found.push_back(i);
    return found;
}

TEST(NameMatcher, FindsOverlappingAndNestedNames) {
    const std::vector<std::string> names{"add", "adder", "dd", "main", "addem", "x"};
    NameMatcher matcher(names);
    // "addadd" must give {0, 2}: "add" and "dd" each occur twice but count once.
    for (const std::string line : {"void adder(long long *x)", "void main(void)", "", "addadd", "ad de r",
                                   "void addem(long long *a)"})
        EXPECT_EQ(matcher.NamesIn(line), Naive(names, line)) << line;
}

TEST(NameMatcher, AgreesWithNaiveSearchOnRandomText) {
    std::mt19937 random(12345);
    auto word = [&](int maxLength) {
        std::string w;
        const int length = 1 + static_cast<int>(random() % maxLength);
        // Five letters and short names make overlaps and repeated names likely. A repeated name
        // must be reported under each of its indices, as Naive does. The length is at least 1, so
        // no name is empty; find would match an empty one in every line.
        for (int i = 0; i < length; ++i) w.push_back("abc_("[random() % 5]);
        return w;
    };
    for (int round = 0; round < 50; ++round) {
        std::vector<std::string> names;
        for (int i = 0; i < 20; ++i) names.push_back(word(5));
        NameMatcher matcher(names);
        for (int l = 0; l < 20; ++l) {
            const std::string line = word(40);
            ASSERT_EQ(matcher.NamesIn(line), Naive(names, line)) << line;
        }
    }
}

}  // namespace
}  // namespace tarnwick
