// The sea in a game folder of its own (ScenarioGame.h): with the engine's default settings it is
// drawn, not black; unusable numbers for the ocean and debris of no material end cleanly with their
// log lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "content/textures/vyxImageFiles.h"
#include "platform/gfx/vyxImageDecoder.h"
#include "scenarios/ScenarioGame.h"

using namespace scenario;

namespace {

int Count(const std::string& log, const std::string& text) {
    int count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
    return count;
}

struct SColour {
    int r = 0, g = 0, b = 0;
};

// The mean colour of the rows from `top` to `bottom` (fractions of the height) of a photograph.
bool MeanColour(const std::string& bytes, float top, float bottom, SColour& mean) {
    vyxPlatform::gfx::CDecodedImage image;
    if (FAILED(vyxPlatform::gfx::CImageDecoder::Decode(bytes.data(), static_cast<UINT>(bytes.size()), &image)) ||
        image.images.empty() || image.width == 0)
        return false;
    const std::vector<std::uint8_t>& pixels = image.Image(0, 0);   // B, G, R, A
    const auto first = static_cast<UINT>(top * static_cast<float>(image.height));
    const auto last = static_cast<UINT>(bottom * static_cast<float>(image.height));
    long long sum[3] = {0, 0, 0}, count = 0;
    for (UINT y = first; y < last; ++y)
        for (UINT x = 0; x < image.width; ++x) {
            const std::uint8_t* p = &pixels[(static_cast<size_t>(y) * image.width + x) * 4];
            sum[0] += p[2], sum[1] += p[1], sum[2] += p[0];
            ++count;
        }
    if (count == 0) return false;
    mean = {static_cast<int>(sum[0] / count), static_cast<int>(sum[1] / count), static_cast<int>(sum[2] / count)};
    return true;
}

// A level's sea under the default settings (WaterRefl off, EMBM on) and a noon sun, looked at from
// above and from below its surface, each photographed.
constexpr const char* kSeaBody = R"(
  SkyDome('on')
  SkyDome('time', 12)
  stage()
  SetBGColor(40, 60, 80)
  Water('init')
  Water('enable')
  LookAt(0, 300, 0, 0, 0, 3000)
  frames(12)
  Screenshot('above')
  LookAt(0, -300, 0, 0, 200, 3000)
  frames(12)
  Screenshot('below')
)";

void ExpectASea(const TempDir& dir, const std::string& photo, float top, float bottom) {
    SCOPED_TRACE(photo);
    SColour sea;
    ASSERT_TRUE(MeanColour(dir.Read("Textures/" + photo + ".jpg"), top, bottom, sea));
    EXPECT_GT(std::max({sea.r, sea.g, sea.b}), 40) << "black: " << sea.r << " " << sea.g << " " << sea.b;
    const int fromBackground = std::max({std::abs(sea.r - 40), std::abs(sea.g - 60), std::abs(sea.b - 80)});
    EXPECT_GT(fromBackground, 16) << "not drawn: " << sea.r << " " << sea.g << " " << sea.b;
}

// A solid 8 x 8 picture under Textures.
void WriteTexture(const TempDir& dir, const std::string& name, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 64; ++i) pixels.insert(pixels.end(), {r, g, b});
    ASSERT_TRUE(vyxLib::WriteTGA((dir.Path() + "/Textures/" + name + ".tga").c_str(), 8, 8, pixels.data()));
}

TEST(WaterScenario, WithTheDefaultSettingsTheSeaIsNotBlack) {
    TempDir dir;
    WriteGame(dir, MainScript(kSeaBody));
    dir.Write("Textures/water/.keep", "");
    WriteTexture(dir, "water/ocean", 30, 90, 160);
    WriteTexture(dir, "water/foam", 0, 0, 0);
    const SRun run = RunScenario(dir);
    ExpectCleanEnd(run, dir);
    // The lower part of the picture above the surface, the upper part below it.
    ExpectASea(dir, "above", 0.7f, 0.95f);
    ExpectASea(dir, "below", 0.05f, 0.3f);
}

TEST(WaterScenario, UnusableOceanNumbersAreRefusedByName) {
    TempDir dir;
    WriteGame(dir, MainScript(R"(
  stage()
  Water('init', 5, -40, -1, 30, 10, 0, -3, 0/0, 0)
  Water('enable')
  frames(3)
  print(format('sea level %s', tostring(Water('level', 10, 20))))
  Water('init', 5, 0/0, 1e38, 1/0)
  frames(3)
  print(format('sea level %s', tostring(Water('level', -5000, 70))))
)"));
    const SRun run = RunScenario(dir);
    ExpectCleanEnd(run, dir);
    for (const char* line :
         {"Water: init amplitude -1 refused, 0.0008 kept", "Water: init patch width 0 refused, 100 kept",
          "Water: init patch depth -3 refused, 100 kept", "Water: init wave height range", "Water: init grid extent 0 refused",
          "Water: init choppiness", "Water: init wind x inf refused", "too large to compute"})
        EXPECT_NE(run.log.find(line), std::string::npos) << line << "\n" << run.log;
    EXPECT_EQ(run.log.find("nan\n"), std::string::npos) << run.log;
    EXPECT_EQ(Count(run.log, "sea level "), 2);
}

TEST(WaterScenario, DebrisOfNoMaterialIsRefusedOnceAndNeverLogsAFrame) {
    TempDir dir;
    WriteGame(dir, MainScript(R"(
  stage()
  debris = InsertMovableTris()
  Fnc(debris, 'Add', 0, 200, 0, 40, 200, 0, 0, 200, 40, 5, -3, 0, 0, 0)
  Fnc(debris, 'Add', 0, 200, 0, 40, 200, 0, 0, 200, 40, 5, 70000, 0, 0, 0)
  Fnc(debris, 'Add', 0, 200, 0, 40, 200, 0, 0, 200, 40, 5, -1, 0, 0, 0)
  frames(10)
)"));
    const SRun run = RunScenario(dir);
    ExpectCleanEnd(run, dir);
    EXPECT_EQ(Count(run.log, "CMovableTris: a triangle of material -3 was refused"), 1) << run.log;
    EXPECT_EQ(Count(run.log, "CMovableTris: a triangle of material 70000 was refused"), 1) << run.log;
    EXPECT_EQ(Count(run.log, "bad sorted triangle material"), 0) << run.log;
}

}  // namespace
