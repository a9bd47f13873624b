// The folder the JOIN block links write into: new, private, and gone afterwards.
#include "common/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/paths.h"
#include "support.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

TEST(ScratchFolder, IsNewPrivateAndRemovedWithWhatItHolds) {
    auto madeFirst = ScratchFolder::Create("join");
    auto madeSecond = ScratchFolder::Create("join");
    ASSERT_TRUE(madeFirst) << madeFirst.Error().message;
    ASSERT_TRUE(madeSecond) << madeSecond.Error().message;
    std::unique_ptr<ScratchFolder> first = std::move(*madeFirst), second = std::move(*madeSecond);
    EXPECT_NE(first->Folder(), second->Folder());
    ASSERT_EQ(first->Folder().back(), kPathSep);
    const fs::path folder = PathFromUtf8(first->Folder());
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
#ifndef _WIN32  // Windows keeps the folder private through the user's own temporary folder
    EXPECT_EQ(fs::status(folder).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
#endif
    EXPECT_NE(first->Folder().find("tarnwick-join-"), std::string::npos) << first->Folder();

    test::WriteFile(folder / "block1.elf", "linked");
    fs::create_directory(folder / "inner");
    test::WriteFile(folder / "inner" / "x", "x");
    first.reset();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::is_directory(PathFromUtf8(second->Folder())));
}

}  // namespace
}  // namespace tarnwick
