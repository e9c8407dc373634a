/*
 * Tests the process helpers: the working folder, full path names and where log lines go. Given
 * paths may use backslashes, '.' and '..' parts and any letter case. They come back absolute, with
 * forward slashes and the on-disk spelling, and a part not yet on disk stays as given.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/vyxSystem.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

TEST(SystemTest, CurrentDirectoryIsTheAbsoluteWorkingFolder) {
    testsupport::TempDir dir;
    // TempDir makes its folder the working one, so its canonical path is the expected answer.
    EXPECT_EQ(vyxPlatform::GetCurrentDirectory(), fs::canonical(dir.Path()).string());
}

TEST(SystemTest, FullPathNamesAreResolvedAndAbsolute) {
    testsupport::TempDir dir;
    dir.Write("Config.ini", "");
    dir.Write("scripts/main.lua", "");
    const std::string cwd = vyxPlatform::GetCurrentDirectory();
    struct Case {
        std::string given;
        std::string expected;
    };
    const Case cases[] = {
        {"config.ini", cwd + "/Config.ini"},
        {".\\Scripts\\MAIN.lua", cwd + "/scripts/main.lua"},
        {"nowhere\\..\\CONFIG.INI", cwd + "/Config.ini"},
        {"scripts\\.\\new.lua", cwd + "/scripts/new.lua"},
        {cwd + "/SCRIPTS/Main.Lua", cwd + "/scripts/main.lua"},
        {".", cwd},
    };
    for (const Case& c : cases) {
        std::string out;
        ASSERT_TRUE(vyxPlatform::GetFullPathName(c.given, out)) << c.given;
        EXPECT_EQ(out, c.expected) << c.given;
    }
    // A failed call leaves the output string as it was.
    std::string out = "untouched";
    EXPECT_FALSE(vyxPlatform::GetFullPathName("", out));
    EXPECT_EQ(out, "untouched");
}

TEST(SystemTest, LogLinesGoToTheHookWhileOneIsSet) {
    std::vector<std::string> lines;
    vyxPlatform::SetSystemLogHook([&](const std::string& line) { lines.push_back(line); });
    // The text is passed on as written: the percent signs reach the hook unformatted.
    vyxPlatform::SystemLog("100% %s %n safe");
    // An empty hook brings back the default, which writes each line with a newline to stderr.
    vyxPlatform::SetSystemLogHook({});
    testing::internal::CaptureStderr();
    vyxPlatform::SystemLog("to stderr");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"100% %s %n safe"}));
}

}  // namespace
