// The one line a failed build shows in the watch.
#include "console/build_error.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(FirstBuildError, PicksTheLineThatSaysWhatWentWrongFirst) {
    const struct {
        const char* label;
        std::string output;
        std::string expected;
    } cases[] = {
        // gcc: the context line before the error is skipped, the first error wins over later ones.
        {"compiler",
         "add.c: In function 'main':\nadd.c:3:5: error: expected ';' before '}' token\nadd.c:9:1: error: x\n",
         "add.c:3:5: error: expected ';' before '}' token"},
        // A fatal error (a missing header) counts as one.
        {"fatal", "add.c:1:10: fatal error: nothere.h: No such file or directory\ncompilation terminated.\n",
         "add.c:1:10: fatal error: nothere.h: No such file or directory"},
        // The linker: its undefined reference (the lines around it say "in function").
        {"linker", "arm-none-eabi-ld: add.o: in function `main':\nadd.c:(.text+0x8): undefined reference to `f'\n",
         "add.c:(.text+0x8): undefined reference to `f'"},
        // The linker's own complaint, between the build's banners (which say ERROR too).
        {"linker cannot find",
         "===== COMPILE COMPLETED =====\narm-none-eabi-ld: cannot find x.ld: No such file\n===== ERROR LINKING =====\n",
         "arm-none-eabi-ld: cannot find x.ld: No such file"},
        // The conversion's first message after a good build, not its closing one; a warning
        // before it is not the reason (CR LF line ends too).
        {"conversion",
         "===== LINK COMPLETED =====\r\nadd.c:2:1: warning: unused\r\nMERGE needs a function named main\r\n"
         "add_CSub.bas was not written because of the errors above\r\n",
         "MERGE needs a function named main"},
        // Only banners: the last of them.
        {"banners only", "===== COMPILE COMPLETED =====\n===== ERROR LINKING =====\n", "===== ERROR LINKING ====="},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FirstBuildError(c.output), c.expected) << c.label;
}

}  // namespace
}  // namespace tarnwick
