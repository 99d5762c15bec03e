/*
 * Runs the file layer against real files in a temporary folder. One test tries paths that aren't
 * regular files; the other overwrites a file through a symbolic link and then inspects what is
 * left in the folder.
 */
#include "platform/win32/Files.h"

#include "platform/win32/Errors.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using test::Wide;

TEST(Files, OnlyRegularFilesOpen)
{
    const test::TempFolder folder;
    // Opening a pipe for reading normally blocks until a writer comes, so a missing type check
    // could hang here.
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    for (const fs::path& path : {folder.Path(), folder / "pipe", fs::path("/dev/zero")}) {
        EXPECT_FALSE(platform::File::OpenForReading(Wide(path))) << path;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    EXPECT_FALSE(platform::WriteWholeFile(Wide(folder / "pipe"), test::Noise(3)));
    EXPECT_TRUE(fs::is_fifo(folder / "pipe"));
}

TEST(Files, ReplacingFollowsLinksAndKeepsPermissions)
{
    const test::TempFolder folder;
    const fs::path photo = folder.Write("photo", "old");
    const auto permissions = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(photo, permissions);
    fs::create_symlink("photo", folder / "link");

    ASSERT_TRUE(platform::WriteWholeFile(Wide(folder / "link"), test::Noise(100)));
    EXPECT_TRUE(fs::is_symlink(folder / "link"));
    EXPECT_EQ(test::ReadBytes(photo), test::Noise(100));
    EXPECT_EQ(fs::status(photo).permissions(), permissions);
    // The two entries are the photo and the link; a leftover temporary file would make three.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), {}), 2);
}

} // namespace
