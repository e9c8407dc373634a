// The demo's effects end to end: its particle sources start from definition files written by the
// writer, and its shoal swims through the flock's Lua hooks while the boat makes way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "DemoRun.h"
#include "ParticleWriter.h"
#include "content/models/ModelFixture.h"
#include "support/TempDir.h"

namespace {

TEST(DemoEffects, BubblesSprayAndAShoalThatSwims) {
    testsupport::TempDir dir;
    demotest::CopyDemoScripts(dir);
    vyxWriters::CParticleWriter definition;
    ASSERT_EQ(definition.Set("pps", "20"), "");
    std::filesystem::create_directory("fx");
    ASSERT_TRUE(definition.Save("fx/bubbles.par"));
    ASSERT_TRUE(definition.Save("fx/spray.par"));
    dir.Write("fish.pm", modeltest::AsText(modeltest::FacingQuad().Build()));
    ASSERT_TRUE(demotest::WriteSkipperDialogue());

    ASSERT_EQ(demotest::RunDemo(dir, "ship.speed = 200 fish_from = { GetPosition(effects.fish[1]) }",
                                "local x, y, z = GetPosition(effects.fish[1]) print(format('Demo: the first fish swam "
                                "%.0f', abs(x - fish_from[1]) + abs(z - fish_from[3])))"),
              0)
        << dir.Read("stdout.txt");
    const std::string log = dir.Read("log.txt");
    EXPECT_NE(log.find("Demo: bubbles true, spray true, a shoal of 8 fish"), std::string::npos) << log;
    const std::size_t swam = log.find("Demo: the first fish swam ");
    ASSERT_NE(swam, std::string::npos) << log;
    EXPECT_GT(std::atof(log.c_str() + swam + 26), 5.0) << "the shoal's hook moves its fish";
    EXPECT_FALSE(dir.Exists("crash.txt")) << dir.Read("crash.txt");
}

}  // namespace
