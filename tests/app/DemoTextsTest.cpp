// How much of the picture the demo's texts take: once the key list hides they keep to a fifth of
// it, the skipper's dialogue stays clear of the boat, and every line he says is wrapped whole into
// its box on the screens the demo is played on.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "DemoPicture.h"
#include "DemoRun.h"
#include "support/TempDir.h"

namespace {

// The demo's Config.ini with another screen size.
void SetScreenSize(testsupport::TempDir& dir, int width, int height) {
    std::string config = dir.Read("Config.ini");
    const auto set = [&config](const std::string& key, int value) {
        const size_t at = config.find(key + "=");
        ASSERT_NE(at, std::string::npos) << key;
        config.replace(at, config.find('\n', at) - at, key + "=" + std::to_string(value));
    };
    set("ScreenWidth", width);
    set("ScreenHeight", height);
    dir.Write("Config.ini", config);
}

struct SScreenSize {
    int width, height;
};

class DemoTexts : public ::testing::TestWithParam<SScreenSize> {};

// Each of the skipper's lines in turn, each with a report of the layout.
TEST_P(DemoTexts, EveryLineOfTheSkipperIsWrappedWholeIntoItsBox) {
    testsupport::TempDir dir;
    demotest::CopyDemoWithData(dir);
    SetScreenSize(dir, GetParam().width, GetParam().height);
    std::vector<demotest::SDemoStep> steps = {{4, "SkyDome('time', 12) sky.rate = 0"}};
    for (int line = 1; line <= 4; ++line) {
        steps.push_back({4 + 2 * line, "talk_to(" + std::to_string(line) + ")"});
        steps.push_back({5 + 2 * line, "layout_report()"});
    }
    ASSERT_EQ(demotest::RunDemoSteps(dir, steps, 30), 0) << dir.Read("stdout.txt");
    std::string log = dir.Read("log.txt");
    int reports = 0;
    for (size_t at = log.find("Layout: screen"); at != std::string::npos; at = log.find("Layout: screen", at + 1)) {
        const size_t next = log.find("Layout: screen", at + 1);
        const demotest::SLayout layout = demotest::ReadLayout(log.substr(at, next - at));
        ++reports;
        SCOPED_TRACE("the skipper's line " + std::to_string(reports));
        EXPECT_EQ(layout.width, GetParam().width);
        demotest::ExpectLayoutApart(layout);
        EXPECT_TRUE(layout.Shows("dialogue", "The skipper")) << log;
        for (const demotest::SScreenRect& cut : layout.cut)
            EXPECT_NE(cut.place, "dialogue") << "cut: \"" << cut.text << "\"";
    }
    EXPECT_EQ(reports, 4) << log;
}

INSTANTIATE_TEST_SUITE_P(Screens, DemoTexts, ::testing::Values(SScreenSize{800, 600}, SScreenSize{640, 480}),
                         [](const ::testing::TestParamInfo<SScreenSize>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// The skipper talking and a note shown, the key list hidden: the places that hold text add up to a
// fifth of the picture at most, and nothing drawn over the scene covers the boat.
TEST(DemoTextsShare, AFifthOfThePictureAndTheBoatClear) {
    testsupport::TempDir dir;
    demotest::CopyDemoWithData(dir);
    ASSERT_EQ(demotest::RunDemoSteps(dir,
                                     {{4, "SkyDome('time', 12) sky.rate = 0 show_keys = 0 keys_touched = 1 talk_to(1)"},
                                      {6, "OnKeyDn(80)"},
                                      {20, "layout_report() print(format('Boat: %d %d', ScrProject(ship.x, 20, "
                                           "ship.z)))"}},
                                     48),
              0)
        << dir.Read("stdout.txt");
    const std::string log = dir.Read("log.txt");
    const demotest::SLayout layout = demotest::ReadLayout(log);
    ASSERT_GT(layout.width, 0) << log;
    double covered = 0;
    for (const demotest::SScreenRect& p : layout.shown) {
        bool text = false;
        for (const demotest::SScreenRect& t : layout.texts) text = text || t.place == p.place;
        if (text) covered += static_cast<double>(p.w) * p.h;
    }
    EXPECT_LE(covered / (static_cast<double>(layout.width) * layout.height), 0.2) << log;
    EXPECT_TRUE(layout.Shows("dialogue", "The skipper")) << log;

    // The boat's middle on the screen, and the part of the picture it takes around it.
    int bx = 0, by = 0;
    const size_t at = log.find("Boat: ");
    ASSERT_NE(at, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "Boat: %d %d", &bx, &by), 2);
    EXPECT_GT(bx, layout.width / 4);
    EXPECT_LT(bx, layout.width * 3 / 4);
    const demotest::SScreenRect boat{"boat", bx - layout.width / 8, by - layout.height / 8, layout.width / 4,
                                     layout.height / 4, ""};
    for (const demotest::SScreenRect& p : layout.shown) EXPECT_FALSE(p.Meets(boat)) << p.place << " covers the boat";
}

}  // namespace
