/*
 * Checks the file calls against a scratch folder, where existing entries are found whatever their
 * letter case and whichever slash separates the parts. CreateDirectory makes one level only. It
 * succeeds on a folder that is already there, and fails where a plain file sits, where the parent
 * is missing or where the name is empty. MoveFile fails rather than overwrite, and leaves both
 * files as they were.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/system/vyxPathResolver.h"
#include "platform/system/vyxSystem.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

TEST(SystemFilesTest, CreateDirectoryMakesOneFolder) {
    testsupport::TempDir dir;
    dir.Write("Existing/file", "");
    dir.Write("plain", "");
    EXPECT_TRUE(vyxPlatform::CreateDirectory("New"));
    EXPECT_TRUE(vyxPlatform::CreateDirectory("existing"));   // already there, whatever its case
    // The upper-case parent and the backslash still lead into the folder written as Existing, as
    // the is_directory check on Existing/Inner confirms.
    EXPECT_TRUE(vyxPlatform::CreateDirectory("EXISTING\\Inner"));
    // The parent a is missing, so nothing is made; the exists check below proves no partial folder
    // is left behind.
    EXPECT_FALSE(vyxPlatform::CreateDirectory("a/b"));
    EXPECT_FALSE(vyxPlatform::CreateDirectory("plain"));
    EXPECT_FALSE(vyxPlatform::CreateDirectory(""));
    EXPECT_TRUE(fs::is_directory("New"));
    EXPECT_TRUE(fs::is_directory("Existing/Inner"));
    EXPECT_FALSE(fs::exists("a"));
}

TEST(SystemFilesTest, MoveFileNeverReplaces) {
    testsupport::TempDir dir;
    dir.Write("From/a.txt", "a");
    dir.Write("From/b.txt", "b");
    dir.Write("To/b.txt", "old b");
    EXPECT_TRUE(vyxPlatform::MoveFile("from\\A.txt", "to\\a.txt"));
    // To/B.TXT matches the existing To/b.txt whatever the case, so the move fails and both files
    // keep their contents.
    EXPECT_FALSE(vyxPlatform::MoveFile("From/b.txt", "To/B.TXT"));
    EXPECT_FALSE(vyxPlatform::MoveFile("From/none.txt", "To/none.txt"));
    EXPECT_EQ(dir.Read("To/a.txt"), "a");
    EXPECT_EQ(dir.Read("To/b.txt"), "old b");
    EXPECT_EQ(dir.Read("From/b.txt"), "b");
    EXPECT_TRUE(vyxPlatform::CPathResolver::IsRegularFile("to/A.TXT"));
    EXPECT_FALSE(vyxPlatform::CPathResolver::IsRegularFile("To"));
}

}  // namespace
