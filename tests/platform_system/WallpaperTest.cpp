/*
 * Tests setting and reading the desktop wallpaper, with GSettings kept in memory and the desktop
 * chosen through XDG_CURRENT_DESKTOP. The fixture saves that variable and restores it afterwards.
 * It collects every log line, so a test can check why a call was refused. A picture path is
 * resolved like any other, and the stored setting is a file URI built from its absolute, on-disk
 * spelling.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/system/vyxPathScope.h"
#include "platform/system/vyxSystem.h"
#include "platform/system/vyxWallpaper.h"
#include "support/TempDir.h"

namespace {

// The desktop's settings go to GSettings' memory backend: nothing of the machine's own changes.
class WallpaperTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
        const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
        // hadDesktop tells an unset variable apart from an empty one, so TearDown can restore the
        // state exactly as it found it.
        hadDesktop = desktop != nullptr;
        savedDesktop = desktop ? desktop : "";
        vyxPlatform::SetSystemLogHook([this](const std::string& line) { log += line + "\n"; });
        dir.Write("Photos/shot.png", "picture bytes");
    }
    void TearDown() override {
        vyxPlatform::SetSystemLogHook({});
        if (hadDesktop)
            ::setenv("XDG_CURRENT_DESKTOP", savedDesktop.c_str(), 1);
        else
            ::unsetenv("XDG_CURRENT_DESKTOP");
    }

    testsupport::TempDir dir;
    std::string log;
    std::string savedDesktop;
    bool hadDesktop = false;
};

// Called as a script calls it: the picture inside the folder is admitted, though the desktop is
// given its absolute name.
TEST_F(WallpaperTest, AKnownDesktopGetsThePictureThroughItsSettings) {
    ::setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
    bool set = false;
    {
        // The scope ends before the checks, so the later calls in the test are not made under it.
        const auto scope = vyxPlatform::CPathScope::Script("SetDesktopWallpaper");
        set = vyxPlatform::SetDesktopWallpaper("photos\\SHOT.png");
    }
    EXPECT_EQ(log.find("refused"), std::string::npos) << log;
    // When the log says something is not installed, the setting cannot be made on this machine, so
    // the test skips rather than fails.
    if (!set && log.find("is not installed") != std::string::npos) GTEST_SKIP() << log;
    ASSERT_TRUE(set) << log;
    EXPECT_EQ(vyxPlatform::GetDesktopWallpaper(), "file://" + vyxPlatform::GetCurrentDirectory() + "/Photos/shot.png");
}

TEST_F(WallpaperTest, UnknownDesktopsAndMissingPicturesAreRefused) {
    ::setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
    EXPECT_FALSE(vyxPlatform::SetDesktopWallpaper("Photos/shot.png"));
    EXPECT_NE(log.find("the desktop \"KDE\" is not supported"), std::string::npos) << log;
    // With an unsupported desktop, reading the setting back gives an empty string.
    EXPECT_EQ(vyxPlatform::GetDesktopWallpaper(), "");
    ::unsetenv("XDG_CURRENT_DESKTOP");
    // Having no desktop name at all is refused too.
    EXPECT_FALSE(vyxPlatform::SetDesktopWallpaper("Photos/shot.png"));
    ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    log.clear();
    EXPECT_FALSE(vyxPlatform::SetDesktopWallpaper("Photos/missing.png"));
    // A folder fails like a missing file; the log is checked for the reason only after both calls.
    EXPECT_FALSE(vyxPlatform::SetDesktopWallpaper("Photos"));
    EXPECT_NE(log.find("is not a picture file"), std::string::npos) << log;
}

}  // namespace
