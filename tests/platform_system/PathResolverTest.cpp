/*
 * Tests CPathResolver, which maps a path written in any case, with backslash or slash separators,
 * to the spelling found on disk, one component at a time. Each test starts from a fixture folder
 * holding Config.ini, scripts/main.lua and Textures/Sky/Sun.dds, and the checks made through dir
 * show that relative paths land in that folder. Components that match nothing keep the caller's
 * spelling, so writes create them. The listing tests change a folder between two lookups to show
 * that a kept listing is seen to be stale. The remaining tests check that Open, ReadAll, Exists,
 * IsDirectory, Rename and Remove all resolve the path first.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/vyxPathResolver.h"
#include "platform/system/vyxSystem.h"
#include "support/TempDir.h"

using vyxPlatform::CPathResolver;

namespace {

class PathResolverTest : public ::testing::Test {
protected:
    // These files give a folder-only component (scripts, Textures/Sky) and file names in mixed
    // case, so each case below has exactly one spelling on disk to find.
    void SetUp() override {
        dir.Write("Config.ini", "[OPTIONS]\n");
        dir.Write("scripts/main.lua", "print(1)\n");
        dir.Write("Textures/Sky/Sun.dds", "dds");
    }
    testsupport::TempDir dir;
};

struct ResolveCase {
    const char* given;
    const char* expected;
};

TEST_F(PathResolverTest, ResolvesEachComponentWhateverItsCase) {
    // Each row traces a given path to its disk spelling. For ".\\textures\\SKY\\sun.DDS", Textures
    // matches, then Sky, then Sun.dds; backslashes become slashes and the leading "." is dropped.
    // A ".." is kept as written, and a doubled slash collapses to one.
    const ResolveCase cases[] = {
        {"config.ini", "Config.ini"},
        {"CONFIG.INI", "Config.ini"},
        {".\\Scripts\\MAIN.lua", "scripts/main.lua"},
        {"./scripts/main.lua", "scripts/main.lua"},
        {".\\textures\\SKY\\sun.DDS", "Textures/Sky/Sun.dds"},
        {"scripts\\..\\config.INI", "scripts/../Config.ini"},
        {"scripts//main.lua", "scripts/main.lua"},
    };
    for (const ResolveCase& c : cases) EXPECT_EQ(CPathResolver::Resolve(c.given), c.expected) << c.given;
}

TEST_F(PathResolverTest, MissingComponentsKeepTheirSpellingSoWritesCreateThem) {
    // Only the existing "scripts" is respelled; NewFile.TXT keeps the caller's case, and so does
    // every component of NoDir/Sub/X.txt.
    EXPECT_EQ(CPathResolver::Resolve("Scripts\\NewFile.TXT"), "scripts/NewFile.TXT");
    EXPECT_EQ(CPathResolver::Resolve("NoDir\\Sub\\X.txt"), "NoDir/Sub/X.txt");

    FILE* f = CPathResolver::Open(".\\SCRIPTS\\Saved.Lua", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
    EXPECT_TRUE(dir.Exists("scripts/Saved.Lua"));
    // No SCRIPTS folder may appear beside scripts: the write must go into the folder that already
    // exists.
    EXPECT_FALSE(dir.Exists("SCRIPTS"));
}

TEST_F(PathResolverTest, ExactCaseWinsOverAnotherSpelling) {
    // With two names that differ only in case, each exact name must resolve to itself rather than
    // to the first match found without regard to case.
    dir.Write("data.txt", "lower");
    dir.Write("DATA.txt", "upper");
    EXPECT_EQ(CPathResolver::Resolve("data.txt"), "data.txt");
    EXPECT_EQ(CPathResolver::Resolve("DATA.txt"), "DATA.txt");
    std::string content;
    ASSERT_TRUE(CPathResolver::ReadAll("DATA.txt", content));
    EXPECT_EQ(content, "upper");
}

// Folder listings are kept between lookups; a change of the folder must still be seen, even one
// within the same tick of the file-system clock as the listing.
class PathResolverListingTest : public PathResolverTest {
protected:
    std::filesystem::file_time_type Modified(const std::string& folder) const {
        return std::filesystem::last_write_time(dir.Path() + "/" + folder);
    }
    void SetModified(const std::string& folder, std::filesystem::file_time_type time) const {
        std::filesystem::last_write_time(dir.Path() + "/" + folder, time);
    }
};

TEST_F(PathResolverListingTest, ChangeOfAnOldFolderIsSeen) {
    // The folder's time is set ten seconds back, so the write below surely moves it forward.
    SetModified("scripts", std::filesystem::file_time_type::clock::now() - std::chrono::seconds(10));
    EXPECT_EQ(CPathResolver::Resolve("scripts\\LEVEL.lua"), "scripts/LEVEL.lua");   // listed, missing
    dir.Write("scripts/Level.lua", "x");
    EXPECT_EQ(CPathResolver::Resolve("scripts\\LEVEL.lua"), "scripts/Level.lua");
    std::filesystem::remove(dir.Path() + "/scripts/Level.lua");
    // After the removal, reading must fail, so a kept listing that still holds Level.lua must not
    // be believed.
    EXPECT_EQ(CPathResolver::Open("scripts\\LEVEL.lua", "rb"), nullptr);
}

TEST_F(PathResolverListingTest, ChangeInTheSameClockTickAsTheListingIsSeen) {
    const auto listed = Modified("scripts");
    EXPECT_EQ(CPathResolver::Resolve("scripts\\LEVEL.lua"), "scripts/LEVEL.lua");
    dir.Write("scripts/Level.lua", "x");
    // The folder's time now equals the value read before the listing, yet the new Level.lua must
    // still be found.
    SetModified("scripts", listed);   // as if the clock had not moved on
    EXPECT_EQ(CPathResolver::Resolve("scripts\\LEVEL.lua"), "scripts/Level.lua");
}

TEST_F(PathResolverListingTest, ReadingWhatIsNotOnDiskFailsAndWritingCreatesIt) {
    // errno is cleared so the check below sees only what this Open set. A read of a missing file
    // must fail with ENOENT, a read under a missing folder must fail too, and "w" creates the file
    // in the resolved folder, after which any casing reads it back.
    errno = 0;
    EXPECT_EQ(CPathResolver::Open("scripts\\Missing.lua", "rb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(CPathResolver::Open("NoDir\\Missing.lua", "r"), nullptr);
    FILE* f = CPathResolver::Open("scripts\\Missing.lua", "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(dir.Exists("scripts/Missing.lua"));
    f = CPathResolver::Open("SCRIPTS\\missing.LUA", "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
}

TEST_F(PathResolverTest, AbsolutePathsAreMatchedToo) {
    // The directory part of an absolute path is matched component by component as well; only
    // SCRIPTS and Main.LUA change here.
    EXPECT_EQ(CPathResolver::Resolve(dir.Path() + "/SCRIPTS/Main.LUA"), dir.Path() + "/scripts/main.lua");
}

TEST_F(PathResolverTest, FileOperationsGoThroughTheResolver) {
    EXPECT_TRUE(CPathResolver::Exists("CONFIG.ini"));
    EXPECT_TRUE(CPathResolver::IsDirectory("SCRIPTS"));
    EXPECT_FALSE(CPathResolver::IsDirectory("config.ini"));
    EXPECT_FALSE(CPathResolver::Exists("absent.ini"));

    std::string content;
    ASSERT_TRUE(CPathResolver::ReadAll(".\\Scripts\\MAIN.lua", content));
    EXPECT_EQ(content, "print(1)\n");

    // Other.ini is created with the spelling given, and Remove then finds it under another case.
    ASSERT_TRUE(CPathResolver::Rename("CONFIG.INI", "Other.ini"));
    EXPECT_FALSE(dir.Exists("Config.ini"));
    EXPECT_EQ(dir.Read("Other.ini"), "[OPTIONS]\n");
    ASSERT_TRUE(CPathResolver::Remove("other.INI"));
    EXPECT_FALSE(dir.Exists("Other.ini"));
}

TEST_F(PathResolverTest, ReadAllFailsForMissingFilesAndFolders) {
    // The content starts non-empty; only the return values are checked, for a missing file and for
    // a folder.
    std::string content = "untouched";
    EXPECT_FALSE(CPathResolver::ReadAll("absent.txt", content));
    EXPECT_FALSE(CPathResolver::ReadAll("scripts", content));
}

// fopen takes a folder for reading, and its end then lies at LONG_MAX: a reader would size its buffer
// by that.
TEST_F(PathResolverTest, OnlyRegularFilesAreOpenedForReading) {
    // The hook collects log lines so that each refused open can be shown to log exactly one line
    // naming the path. The paths tried are a folder written in another case, the current folder, a
    // nested folder, and a device.
    std::vector<std::string> log;
    vyxPlatform::SetSystemLogHook([&log](const std::string& line) { log.push_back(line); });
    for (const char* path : {"SCRIPTS", ".", "textures\\sky", "/dev/null"}) {
        log.clear();
        EXPECT_EQ(CPathResolver::Open(path, "rb"), nullptr) << path;
        ASSERT_EQ(log.size(), 1u) << path;
        EXPECT_NE(log[0].find(path), std::string::npos) << log[0];
    }
    // A named pipe would wait for a writer when opened.
    ASSERT_EQ(::mkfifo((dir.Path() + "/pipe").c_str(), 0600), 0);
    log.clear();
    EXPECT_EQ(CPathResolver::Open("PIPE", "rb"), nullptr);
    EXPECT_EQ(log.size(), 1u);
    // With the hook removed, a regular file written in another case still opens, so the refusals
    // above came from the kind of file and not from the mode.
    vyxPlatform::SetSystemLogHook({});
    FILE* f = CPathResolver::Open("config.INI", "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
}

TEST_F(PathResolverTest, ReadAllReadsBinaryContentWhole) {
    std::string data(200000, '\0');
    // Wrapping i*7 into a char over 200000 bytes yields every byte value, NULs and line-end bytes
    // among them, so the exact match shows that ReadAll neither stops at a NUL nor translates line
    // ends.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    dir.Write("blob.bin", data);
    std::string content;
    ASSERT_TRUE(CPathResolver::ReadAll("BLOB.BIN", content));
    EXPECT_EQ(content, data);
}

}  // namespace
