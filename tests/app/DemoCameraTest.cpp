// The demo's cameras and keys end to end: the dive puts the eye between the surface and the sea bed,
// clear of the sea weed, looking at the scene; in the free camera the arrows fly the camera alone;
// G, J and L say on the screen what they did, and so do H, N, C and B.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "DemoPicture.h"
#include "DemoRun.h"
#include "support/TempDir.h"

namespace {

// The numbers after `tag` in the log; false when the line is missing.
bool ReadNumbers(const std::string& log, const std::string& tag, float* values, int count) {
    const size_t at = log.find(tag);
    if (at == std::string::npos) return false;
    const char* p = log.c_str() + at + tag.size();
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        values[i] = std::strtof(p, &end);
        if (end == p) return false;
        p = end;
    }
    return true;
}

// The physics world's rays, from the demo's own world: straight down through the eye to the sea bed,
// and from the eye through the middle of the screen; and the highest foot of the sea weed around
// the eye (-10000 for none).
const char* const kDiveProbe = R"(
function weed_foot(cluster, item, x, y, z)
  if y > weed_highest then weed_highest = y end
end
function dive_probe()
  local ex, ey, ez = ScrPos()
  local hb, bx, by, bz = intersectall(phys.world, ex, 1000, ez, ex, -2000, ez)
  local ax, ay, az, fx, fy, fz = ScrVector()
  local hv, vx, vy, vz = intersectall(phys.world, ax, ay, az, fx, fy, fz)
  weed_highest = -10000
  Cmd(seabed.scene, format("FilterGrass weed_foot %.0f -250 %.0f 300", ex, ez))
  print(format("Dive: %d %.0f %.0f %.0f %d %.0f %d %.0f %.0f %.0f %.0f", Water("below"), ex, ey, ez, hb, by, hv, vx,
               vy, vz, weed_highest))
end
)";
// The weed model's height at the largest scale scripts\seabed.lua gives it.
constexpr float kTallestWeed = 100.0f;

TEST(DemoCamera, DivePutsTheEyeAboveTheSeaBedLookingAtTheScene) {
    testsupport::TempDir dir;
    demotest::CopyDemoWithData(dir);
    dir.Write("probe.lua", kDiveProbe);
    // Three moments of the circle the eye makes around the boat.
    ASSERT_EQ(demotest::RunDemoSteps(dir, {{4, "dofile('probe.lua') OnKeyDn(86) sky.rate = 0"},
                                           {8, "dive_probe() ship.heading = 120"},
                                           {12, "dive_probe() ship.heading = 240"},
                                           {16, "dive_probe()"}},
                                     40),
              0)
        << dir.Read("stdout.txt");
    std::string log = dir.Read("log.txt");
    for (int probe = 0; probe < 3; ++probe) {
        float v[11] = {};
        ASSERT_TRUE(ReadNumbers(log, "Dive: ", v, 11)) << log;
        log = log.substr(log.find("Dive: ") + 6);
        EXPECT_EQ(v[0], 1) << "the eye is not under the surface";
        EXPECT_LT(v[2], 0);
        ASSERT_EQ(v[4], 1) << "no sea bed below the eye";
        EXPECT_GT(v[2], v[5] + 20) << "the eye at " << v[2] << " is not above the sea bed at " << v[5];
        EXPECT_GT(v[2], v[10] + kTallestWeed + 20) << "the eye passes through sea weed standing at " << v[10];
        // The view meets the bed or something on it near the boat, not open water.
        ASSERT_EQ(v[6], 1) << "the eye looks at nothing";
        const float dx = v[7] - v[1], dy = v[8] - v[2], dz = v[9] - v[3];
        EXPECT_LT(dx * dx + dy * dy + dz * dz, 1500.0f * 1500.0f);
        EXPECT_LT(v[8], v[2]) << "the eye looks up";
    }
}

TEST(DemoCamera, InTheFreeCameraTheArrowsLeaveTheBoat) {
    testsupport::TempDir dir;
    demotest::CopyDemoScripts(dir);
    // Up and left held all the time; the free camera on at the fourth frame and off at the tenth.
    const std::string report = "print(format('Boat: %d %.2f %.2f %.2f %s', free_camera, ship.heading, ship.x, ship.z, "
                               "GetSetting('ShowCursor')))";
    ASSERT_EQ(demotest::RunDemoSteps(dir, {{4, "ComboDown = function (c) if c == 'U' or c == 'L' then return 1 end "
                                               "return 0 end console('fly')"},
                                           {10, report},
                                           {10, "console('fly')"},
                                           {16, report}},
                                     40),
              0)
        << dir.Read("stdout.txt");
    std::string log = dir.Read("log.txt");
    float flying[5] = {}, sailing[5] = {};
    ASSERT_TRUE(ReadNumbers(log, "Boat: ", flying, 5)) << log;
    ASSERT_TRUE(ReadNumbers(log.substr(log.find("Boat: ") + 6), "Boat: ", sailing, 5)) << log;
    EXPECT_NE(log.find("Free fly enabled"), std::string::npos);
    EXPECT_EQ(flying[0], 1);
    EXPECT_EQ(flying[1], 0) << "the arrows turned the boat";
    EXPECT_EQ(flying[2], 0);
    EXPECT_EQ(flying[3], 0) << "the arrows sailed the boat";
    EXPECT_EQ(flying[4], 0) << "the pointer is not kept in the middle while flying";
    // Given back, the same keys sail it again, with the pointer shown as the demo's settings have it.
    EXPECT_EQ(sailing[4], 1);
    EXPECT_EQ(sailing[0], 0);
    EXPECT_LT(sailing[1], 0);
    EXPECT_GT(sailing[3], 0);
}

TEST(DemoKeys, GJAndLSayWhatTheyDid) {
    testsupport::TempDir dir;
    demotest::CopyDemoWithData(dir);
    ASSERT_EQ(demotest::RunDemoSteps(dir, {{4, "OnKeyDn(71) OnKeyDn(74) OnKeyDn(76)"}, {6, "layout_report()"}}), 0)
        << dir.Read("stdout.txt");
    const std::string log = dir.Read("log.txt");
    const demotest::SLayout layout = demotest::ReadLayout(log);
    EXPECT_TRUE(layout.Shows("status", "sea weed sway off")) << log;
    EXPECT_TRUE(layout.Shows("status", "route through the canyon: ")) << log;
    EXPECT_TRUE(layout.Shows("status", "fish 2 leads the shoal now")) << log;
}

TEST(DemoKeys, HNCAndBSayWhatTheyDid) {
    testsupport::TempDir dir;
    demotest::CopyDemoWithData(dir);
    // Two keys at a time: the status lines keep the last three notes.
    ASSERT_EQ(demotest::RunDemoSteps(dir, {{4, "OnKeyDn(72) OnKeyDn(78)"},
                                           {5, "layout_report()"},
                                           {6, "OnKeyDn(67) OnKeyDn(66)"},
                                           {7, "layout_report()"}}),
              0)
        << dir.Read("stdout.txt");
    const std::string log = dir.Read("log.txt");
    const size_t second = log.rfind("Layout: screen");
    ASSERT_NE(second, std::string::npos) << log;
    const demotest::SLayout first = demotest::ReadLayout(log.substr(0, second));
    const demotest::SLayout later = demotest::ReadLayout(log.substr(second));
    EXPECT_TRUE(first.Shows("status", "time flies")) << log;
    EXPECT_TRUE(first.Shows("status", "a storm rolls in")) << log;
    EXPECT_TRUE(later.Shows("status", "dropped beside the boat")) << log;
    EXPECT_TRUE(later.Shows("status", "a burst of bubbles")) << log;
}

}  // namespace
