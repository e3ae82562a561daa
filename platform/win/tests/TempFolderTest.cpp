// A process's own folder below the temp folder: new at each call, entered
// only by the user, gone with everything in it after the removal.
#include "platform/win/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/win/Path.h"

namespace fs = std::filesystem;

TEST(TempFolderTest, PrivateFolderIsNewOwnAndRemovedWhole)
{
    const std::wstring first = zv7::win::CreatePrivateTempFolder(L"zv7test-");
    const std::wstring second = zv7::win::CreatePrivateTempFolder(L"zv7test-");
    ASSERT_FALSE(first.empty());
    ASSERT_NE(first, second);
    EXPECT_EQ(first.back(), L'\\');
    const fs::path folder(zv7::win::ToNativePath(first));
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    fs::create_directories(folder / "inner");
    std::ofstream(folder / "inner" / "file.txt") << "x";

    EXPECT_TRUE(zv7::win::RemoveFolderTree(first));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(zv7::win::RemoveFolderTree(second));
    EXPECT_FALSE(zv7::win::RemoveFolderTree(L""));
}
