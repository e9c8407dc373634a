#include "scenarios/ScenarioGame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "PmWriter.h"
#include "content/vyxImageFiles.h"

namespace scenario {

// A level with a model on screen whose materials have textures (one of them transparent, so it goes
// through the sorted triangles), a render-to-texture panel, flares.
const char* const kPrelude = R"(
function frames(n)
  for i = 1, n do
    if SystemUpdate() ~= 0 then return end
  end
end
function hud()
  ScrRect("panel", 10, 10, 64, 64)
  ScrRect("hull", 80, 10, 32, 32)
end
function stage()
  console("load empty level bay")
  console("load empty level reef")
  console("set level bay")
  frames(6)
  boat = InsertObject("boat", 0, 0, 0)
  rock = InsertObject("boat", 200, 0, 0)
  LookAt(0, 150, -400, 0, 0, 0)
  frames(2)
end
function DrawPanel(w, h)
  ScrRect("", 0, 0, w, h, 1, 10, 30, 60, 255)
  if panel_hook then panel_hook(w, h) end
end
)";

namespace {

constexpr const char* kMaterials = R"(
Material("panel", "render2texture", 1, "DrawPanel", 64, 64, 0)
Material("hull", "envmapname", "sky")
)";

void WriteTexture(const TempDir& dir, const std::string& name, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    constexpr int kSide = 8;
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < kSide * kSide; ++i) pixels.insert(pixels.end(), {r, g, b});
    ASSERT_TRUE(vyxLib::WriteTGA((dir.Path() + "/Textures/" + name + ".tga").c_str(), kSide, kSide, pixels.data()));
}

}  // namespace

std::string MainScript(const std::string& body) {
    return std::string(kPrelude) + "function main()\n" + body + "\n  frames(2)\n  print(\"scenario done\")\nend\n";
}

void WriteGame(const TempDir& dir, const std::string& main) {
    dir.Write("Config.ini", "[OPTIONS]\nScreenWidth=640\nScreenHeight=480\n");
    dir.Write("scripts/Materials.lua", kMaterials);
    dir.Write("scripts/main.lua", main);
    dir.Write("Textures/.keep", "");
    WriteTexture(dir, "hull", 150, 90, 40);
    WriteTexture(dir, "sail", 240, 240, 230);
    WriteTexture(dir, "flare", 255, 220, 150);
    WriteTexture(dir, "panel", 0, 0, 0);
    WriteTexture(dir, "sky", 90, 140, 220);
    vyxWriters::CPmWriter boat;
    const int hull = boat.AddMaterial("hull");
    const int sail = boat.AddMaterial("sail", 8);
    const int a = boat.AddVertex(-50, 0, 0), b = boat.AddVertex(50, 0, 0), c = boat.AddVertex(50, 0, 100),
              d = boat.AddVertex(-50, 0, 100), top = boat.AddVertex(0, 120, 50);
    boat.AddTriangle(a, b, c, hull, {0, 0, 1, 0, 1, 1});
    boat.AddTriangle(a, c, d, hull, {0, 0, 1, 1, 0, 1});
    boat.AddTriangle(a, c, top, sail, {0, 0, 1, 1, 0.5f, 0});
    boat.AddHelper("Mast", 0, 120, 50);
    ASSERT_TRUE(boat.Save(dir.Path() + "/boat.pm"));
    ASSERT_TRUE(boat.Save(dir.Path() + "/raft.pm"));
}

SRun RunScenario(const TempDir& dir, const std::string& shellPrefix) {
    const std::string command = shellPrefix +
        " ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy PELAGON_HEADLESS_FRAMES=2000 " +
        std::string(PELAGON_ASAN_EXE) + " > output.txt 2>&1";
    SRun run;
    run.status = std::system(command.c_str());
    run.log = dir.Read("log.txt");
    run.output = dir.Read("output.txt");
    run.crashed = dir.Exists("crash.txt");
    return run;
}

void ExpectCleanEnd(const SRun& run, const TempDir& dir, const std::string& lastLine) {
    EXPECT_EQ(run.status, 0) << run.output << "\n---\n" << run.log;
    EXPECT_FALSE(run.crashed) << dir.Read("crash.txt");
    EXPECT_NE(run.log.find(lastLine), std::string::npos) << run.log;
    EXPECT_EQ(run.output.find("AddressSanitizer"), std::string::npos) << run.output;
}

void ExpectScenarioEndsCleanly(const SScenario& s) {
    TempDir dir;
    WriteGame(dir, MainScript(s.body));
    if (s.extra) dir.Write("scripts/extra.lua", s.extra);
    const SRun run = RunScenario(dir);
    ExpectCleanEnd(run, dir);
    if (s.expected) EXPECT_NE(run.log.find(s.expected), std::string::npos) << run.log;
}

}  // namespace scenario
