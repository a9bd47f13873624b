// Whether two names reach one file: the check that keeps a build from removing its own
// source and that tells the toolchain's bin folder from another.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/paths.h"
#include "support.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

TEST(SamePath, NamesAndLinksOfOneFileAgreeOthersDoNot) {
    test::TempFolder dir("same-path");
    const fs::path d = dir.Path();
    fs::create_directories(d / "gnu/bin");
    test::WriteFile(d / "add.c", "x");
    test::WriteFile(d / "add.o", "x");
    fs::create_symlink(d / "add.c", d / "link.c");
    struct Case {
        fs::path a, b;
        bool same;
    } cases[] = {
        {d / "add.c", d / "add.c", true},         // the same name
        {d / "add.c", d / "gnu/../add.c", true},  // another spelling
        {d / "gnu/bin/", d / "gnu/bin", true},    // a folder with and without its separator
        {d / "link.c", d / "add.c", true},        // a link: only the file system knows
        {d / "add.o", d / "add.c", false},        // two files with the same bytes
        {d / "gnu", d / "gnu/bin", false},        // a folder and the one inside it
        {d / "absent.c", d / "add.c", false},     // a name of nothing
    };
    for (const Case& c : cases) EXPECT_EQ(SamePath(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

}  // namespace
}  // namespace tarnwick
