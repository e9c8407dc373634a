// The demo keeps running whatever the console does to its levels and objects: the harbour killed
// (and made again, peopled anew), its objects removed, and a feature whose script fails every frame.
#include <gtest/gtest.h>

#include <string>

#include "DemoPicture.h"
#include "DemoRun.h"
#include "support/TempDir.h"

namespace {

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Every key the demo lists, pressed at once.
const char* const kEveryKey =
    "for k, vk in { 66, 67, 70, 71, 72, 73, 74, 76, 78, 79, 80, 82, 86, 88, 9, 112 } do OnKeyDn(vk) end";

// What the console does at the fourth frame, and at the sixth (the level is gone by then).
struct SLevelCase {
    const char* name;
    const char* lua;
    const char* later;
    bool peopled;   // whether the harbour has its boat and fish again at the end
};

const SLevelCase kLevelCases[] = {
    {"KillLevel", "console('kill level')", "", false},
    {"KillHarbourByName", "console('kill level harbour')", "", false},
    {"KillEveryObject", "for i = 0, NumObjects() - 1 do Destroy(ObjectAtIdx(i)) end", "", false},
    {"KillThenMakeAgain", "console('kill level')", "console('load empty level harbour') console('set level harbour')",
     true},
};

class DemoLevels : public ::testing::TestWithParam<SLevelCase> {};

TEST_P(DemoLevels, TheDemoRunsOnAndItsKeysStillWork) {
    testsupport::TempDir dir;
    demotest::CopyDemoWithData(dir);
    const std::string peopled = "print(format('Peopled: %d %d', alive(boat) and 1 or 0, alive(fish[1]) and 1 or 0))";
    ASSERT_EQ(demotest::RunDemoSteps(dir, {{4, GetParam().lua},
                                           {6, GetParam().later},
                                           {8, kEveryKey},
                                           {10, kEveryKey},
                                           {12, "layout_report() " + peopled}},
                                     30),
              0)
        << dir.Read("stdout.txt") << dir.Read("log.txt");
    const std::string log = dir.Read("log.txt");
    EXPECT_EQ(log.find("main failed"), std::string::npos) << log;
    EXPECT_EQ(log.find(" failed in "), std::string::npos) << log;
    EXPECT_NE(log.find("Layout: screen"), std::string::npos) << "the frames stopped";
    EXPECT_NE(log.find(GetParam().peopled ? "Peopled: 1 1" : "Peopled: 0 0"), std::string::npos) << log;
    EXPECT_FALSE(dir.Exists("crash.txt")) << dir.Read("crash.txt");
}

INSTANTIATE_TEST_SUITE_P(Console, DemoLevels, ::testing::ValuesIn(kLevelCases),
                         [](const ::testing::TestParamInfo<SLevelCase>& info) { return std::string(info.param.name); });

// A feature failing in every frame is named once in the log; the rest of the demo goes on.
TEST(DemoFeatureErrors, AFailingFeatureIsLoggedOnceAndTheGameGoesOn) {
    testsupport::TempDir dir;
    demotest::CopyDemoScripts(dir);
    ASSERT_EQ(demotest::RunDemoSteps(dir, {{4, "feature{ name = 'broken', update = function () error('sunk') end, "
                                               "hud = function () error('sunk') end }"},
                                           {12, "print(format('Still: %d', free_camera)) OnKeyDn(78)"},
                                           {14, "layout_report()"}},
                                     30),
              0)
        << dir.Read("stdout.txt");
    const std::string log = dir.Read("log.txt");
    EXPECT_EQ(Count(log, "Demo: broken failed in update: "), 1u) << log;
    EXPECT_EQ(Count(log, "Demo: broken failed in hud: "), 1u) << log;
    EXPECT_NE(log.find("sunk"), std::string::npos) << log;
    EXPECT_NE(log.find("Still: 0"), std::string::npos) << log;
    EXPECT_TRUE(demotest::ReadLayout(log).Shows("status", "a storm rolls in")) << log;
}

}  // namespace
