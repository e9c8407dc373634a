#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/system/vyxPathResolver.h"
#include "support/TempDir.h"

using vyxPlatform::CPathResolver;

namespace {

class PathResolverTest : public ::testing::Test {
protected:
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
    EXPECT_EQ(CPathResolver::Resolve("Scripts\\NewFile.TXT"), "scripts/NewFile.TXT");
    EXPECT_EQ(CPathResolver::Resolve("NoDir\\Sub\\X.txt"), "NoDir/Sub/X.txt");

    FILE* f = CPathResolver::Open(".\\SCRIPTS\\Saved.Lua", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
    EXPECT_TRUE(dir.Exists("scripts/Saved.Lua"));
    EXPECT_FALSE(dir.Exists("SCRIPTS"));
}

TEST_F(PathResolverTest, ExactCaseWinsOverAnotherSpelling) {
    dir.Write("data.txt", "lower");
    dir.Write("DATA.txt", "upper");
    EXPECT_EQ(CPathResolver::Resolve("data.txt"), "data.txt");
    EXPECT_EQ(CPathResolver::Resolve("DATA.txt"), "DATA.txt");
    std::string content;
    ASSERT_TRUE(CPathResolver::ReadAll("DATA.txt", content));
    EXPECT_EQ(content, "upper");
}

TEST_F(PathResolverTest, AbsolutePathsAreMatchedToo) {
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

    ASSERT_TRUE(CPathResolver::Rename("CONFIG.INI", "Other.ini"));
    EXPECT_FALSE(dir.Exists("Config.ini"));
    EXPECT_EQ(dir.Read("Other.ini"), "[OPTIONS]\n");
    ASSERT_TRUE(CPathResolver::Remove("other.INI"));
    EXPECT_FALSE(dir.Exists("Other.ini"));
}

TEST_F(PathResolverTest, ReadAllFailsForMissingFilesAndFolders) {
    std::string content = "untouched";
    EXPECT_FALSE(CPathResolver::ReadAll("absent.txt", content));
    EXPECT_FALSE(CPathResolver::ReadAll("scripts", content));
}

TEST_F(PathResolverTest, ReadAllReadsBinaryContentWhole) {
    std::string data(200000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    dir.Write("blob.bin", data);
    std::string content;
    ASSERT_TRUE(CPathResolver::ReadAll("BLOB.BIN", content));
    EXPECT_EQ(content, data);
}

}  // namespace
