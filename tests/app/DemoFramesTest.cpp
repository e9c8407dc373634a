// The demo as a player sees it: its scripts and the data its build makes, run headless from a fixed
// script at noon, at dusk, at night, in a storm and under water. Each frame is saved as a PNG (and
// copied into demo-frames/ beside the test program, to be looked at) and checked where a check is
// cheap: the picture is not black or flat, and the text keeps to the places of the demo's own layout
// table, read at run time.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "DemoPicture.h"
#include "DemoRun.h"
#include "support/TempDir.h"
#include "support/VideoFiles.h"

namespace {

namespace fs = std::filesystem;
using demotest::SPicture;

// Where the frames are left for a person to look at.
fs::path FramesFolder() { return fs::current_path() / "demo-frames"; }

// The hour and the weather stand still from the fourth frame on, the key list hidden (it has a test
// of its own below); the frame is taken at the 48th present (the 24th frame), the layout report a
// few frames earlier.
struct SFrameCase {
    const char* name;
    const char* lua;
    double brightness;   // the mean the frame must pass: a night sky is rightly dark, not black
    // The share of the upper picture that may be sky blue. Under water the eye looks a little down:
    // up there are the far water and the surface's underside, which mirrors the water.
    double skyBlue = 1.0;
};

const SFrameCase kFrames[] = {
    {"noon", "SkyDome('time', 12)", 25.0},
    {"dusk", "SkyDome('time', 19.6)", 25.0},
    {"night", "SkyDome('time', 23.5)", 12.0},
    {"storm", "SkyDome('time', 14) OnKeyDn(78) sky.cover = 1", 25.0},
    {"underwater", "SkyDome('time', 12) OnKeyDn(86)", 25.0, 0.1},
};

// Of the band under the title line, left of the chart: the share of pixels as blue as a day sky.
double SkyBlueShare(const SPicture& picture) {
    int blue = 0, all = 0;
    for (int y = picture.height / 15; y < picture.height / 4; ++y)
        for (int x = 0; x < picture.width * 3 / 4; ++x, ++all)
            blue += (picture.Rgb(x, y) & 0xFF) > 160 ? 1 : 0;
    return all > 0 ? static_cast<double>(blue) / all : 0.0;
}

class DemoFrames : public ::testing::TestWithParam<SFrameCase> {};

TEST_P(DemoFrames, ShowTheSceneWithTheTextApart) {
    const fs::path keep = FramesFolder();
    testsupport::TempDir dir;
    demotest::CopyDemoWithData(dir);
    const std::string png = std::string(GetParam().name) + ".png";
    ASSERT_EQ(demotest::RunDemoSteps(dir,
                                     {{4, std::string("sky.rate = 0 show_keys = 0 keys_touched = 1 ") + GetParam().lua},
                                      {20, "layout_report()"}},
                                     48, png),
              0)
        << dir.Read("stdout.txt");
    fs::create_directories(keep);
    fs::copy_file(png, keep / png, fs::copy_options::overwrite_existing);

    const std::string log = dir.Read("log.txt");
    EXPECT_FALSE(dir.Exists("crash.txt")) << dir.Read("crash.txt");
    // The demo's own data loads whole.
    for (const char* complaint : {"Warning", "Err:", "unable to"})
        EXPECT_EQ(log.find(complaint), std::string::npos) << log.substr(log.find(complaint), 200);
    SPicture picture;
    ASSERT_TRUE(demotest::ReadPicture(png, picture));
    EXPECT_GT(picture.MeanBrightness(), GetParam().brightness) << "a dark frame: " << (keep / png);
    EXPECT_GT(picture.BrightnessSpread(), 12.0) << "a flat frame: " << (keep / png);
    EXPECT_LE(SkyBlueShare(picture), GetParam().skyBlue) << (keep / png);
    demotest::ExpectLayoutApart(demotest::ReadLayout(log));
}

INSTANTIATE_TEST_SUITE_P(Hours, DemoFrames, ::testing::ValuesIn(kFrames),
                         [](const ::testing::TestParamInfo<SFrameCase>& info) { return std::string(info.param.name); });

// The busiest screen: the skipper talking, a photograph just taken and the key list shown.
TEST(DemoLayout, DialoguePhotographAndKeysKeepApart) {
    testsupport::TempDir dir;
    demotest::CopyDemoWithData(dir);
    ASSERT_EQ(demotest::RunDemoSteps(dir,
                                     {{4, "SkyDome('time', 12) sky.rate = 0 keys_touched = 1 talk_to(1)"},
                                      {8, "OnKeyDn(80)"},
                                      {12, "layout_report()"}},
                                     30),
              0)
        << dir.Read("stdout.txt");
    const demotest::SLayout layout = demotest::ReadLayout(dir.Read("log.txt"));
    demotest::ExpectLayoutApart(layout);
    for (const char* place : {"title", "keys", "dialogue", "status", "photo", "counter"}) {
        bool drawn = false;
        for (const demotest::SScreenRect& t : layout.texts) drawn = drawn || t.place == place;
        EXPECT_TRUE(drawn) << "nothing drawn in " << place;
    }
    EXPECT_TRUE(layout.Shows("dialogue", "The skipper: ")) << dir.Read("log.txt");
    EXPECT_TRUE(layout.Shows("status", "photograph photos\\snap1 taken"));
}

// The key list hides itself after its first seconds; F1 brings it back.
TEST(DemoLayout, KeyListHidesItselfAndF1BringsItBack) {
    testsupport::TempDir dir;
    demotest::CopyDemoScripts(dir);
    ASSERT_EQ(demotest::RunDemoSteps(dir, {{4, "layout_report()"},
                                           {5, "KEYS_SECONDS = 0"},
                                           {8, "layout_report()"},
                                           {9, "OnKeyDn(112)"},
                                           {12, "layout_report()"}}),
              0)
        << dir.Read("stdout.txt");
    const std::string log = dir.Read("log.txt");
    std::vector<bool> shown;
    for (size_t at = log.find("Layout: screen"); at != std::string::npos; at = log.find("Layout: screen", at + 1)) {
        const size_t next = log.find("Layout: screen", at + 1);
        shown.push_back(demotest::ReadLayout(log.substr(at, next - at)).Shows("keys", "P: take a photograph"));
    }
    EXPECT_EQ(shown, (std::vector<bool>{true, false, true})) << log;
}

// The harbour's screen shows its video upright and unmirrored: a video of four coloured quarters
// (red, green / blue, white) in place of the build's, the camera facing the screen.
TEST(DemoScreen, ShowsTheVideoUpright) {
    testsupport::TempDir dir;
    demotest::CopyDemoWithData(dir);
    testsupport::SVideoSpec spec;
    spec.width = spec.height = 64;
    spec.frames = 40;
    ASSERT_TRUE(testsupport::WriteTestVideo("video/harbour.avi", spec));
    const std::string quarters =
        "local p = {} for i, q in { {-90, 245}, {90, 245}, {-90, 155}, {90, 155} } do local x, y = ScrProject(q[1], "
        "q[2], 650) p[i] = format('%d %d', x, y) end print('Quarters: ' .. concat(p, ' '))";
    ASSERT_EQ(demotest::RunDemoSteps(dir,
                                     {{4, "SkyDome('time', 12) sky.rate = 0 show_keys = 0 keys_touched = 1"},
                                      {4, "follow = function () LookAt(0, 200, 250, 0, 200, 650) end"},
                                      {20, "function concat(t, s) local r = t[1] for i = 2, getn(t) do r = r .. s .. "
                                           "t[i] end return r end"},
                                      {20, quarters}},
                                     48, "screen.png"),
              0)
        << dir.Read("stdout.txt");
    const std::string log = dir.Read("log.txt");
    const size_t at = log.find("Quarters: ");
    ASSERT_NE(at, std::string::npos) << log;
    int xy[8] = {};
    ASSERT_EQ(std::sscanf(log.c_str() + at, "Quarters: %d %d %d %d %d %d %d %d", &xy[0], &xy[1], &xy[2], &xy[3],
                          &xy[4], &xy[5], &xy[6], &xy[7]),
              8);
    SPicture picture;
    ASSERT_TRUE(demotest::ReadPicture("screen.png", picture));
    const auto channels = [&](int i) {
        const std::uint32_t c = picture.Rgb(xy[2 * i], xy[2 * i + 1]);
        return std::array<int, 3>{static_cast<int>(c >> 16), static_cast<int>(c >> 8 & 255), static_cast<int>(c & 255)};
    };
    // The strongest channel of each quarter: red, green, blue; the white one has all three high.
    for (int i = 0; i < 3; ++i) {
        const std::array<int, 3> c = channels(i);
        for (int k = 0; k < 3; ++k) {
            if (k == i) continue;
            EXPECT_GT(c[i], c[k] + 40) << "quarter " << i << ": " << c[0] << " " << c[1] << " " << c[2];
        }
    }
    const std::array<int, 3> white = channels(3);
    for (int k = 0; k < 3; ++k) EXPECT_GT(white[k], 120) << "the white quarter";
}

// The generated island seen from the air at noon and at midnight: at night it is as dark as the
// rest of the scene, not lit in daylight green.
TEST(DemoIsland, TakesTheLightOfTheHour) {
    const fs::path keep = FramesFolder();
    const auto island = [&keep](double hour) {
        testsupport::TempDir dir;
        demotest::CopyDemoWithData(dir);
        const std::string png = "island" + std::to_string(static_cast<int>(hour)) + ".png";
        const std::string at = "SkyDome('time', " + std::to_string(hour) + ") sky.rate = 0 show_keys = 0 keys_touched = 1 OnKeyDn(73)";
        EXPECT_EQ(demotest::RunDemoSteps(dir, {{4, at}}, 48, png), 0) << dir.Read("stdout.txt");
        fs::create_directories(keep);
        fs::copy_file(png, keep / png, fs::copy_options::overwrite_existing);
        SPicture picture;
        if (!demotest::ReadPicture(png, picture)) return -1.0;
        // The island fills the middle of the view, which looks at it.
        double sum = 0;
        int n = 0;
        for (int y = picture.height / 2 - 20; y < picture.height / 2 + 20; ++y)
            for (int x = picture.width / 2 - 20; x < picture.width / 2 + 20; ++x, ++n) {
                const std::uint32_t c = picture.Rgb(x, y);
                sum += ((c >> 16) + (c >> 8 & 255) + (c & 255)) / 3.0;
            }
        return sum / n;
    };
    const double noon = island(12), night = island(0);
    ASSERT_GT(noon, 40.0);
    EXPECT_LT(night, noon * 0.45) << "noon " << noon << ", midnight " << night;
}

}  // namespace
