// SystemUpdate called from inside a frame or a callback, after the callback asked for its level to
// be killed, for a restart or for its owner's destruction: no frame runs under the callback, and what
// it asked for happens at the outer frame. One engine run per callback site plays the three requests
// in turn, each in a fresh level, on the AddressSanitizer engine.
#include <gtest/gtest.h>

#include <string>

#include "WafWriter.h"
#include "scenarios/ScenarioGame.h"

namespace {

// act(owner), called by the site's callback once it is armed, makes the request, then asks for a
// frame: the answer is at once, and the owner is still there. play(site, request) sets a fresh level
// up, arms the site, waits for it, lets the outer frame end and prints "<site> <request> ok" when the
// owner (or the level with it) is gone, or the restart was made once.
constexpr const char* kNestedPlay = R"(
restarts = 0
function OnRestart() restarts = restarts + 1 end
function act(owner)
  if not armed then return end
  armed = nil
  if request == "kill" then console("kill level " .. level)
  elseif request == "restart" then SetSetting("NeedRestart", "1")
  else Destroy(owner) end
  local quit = SystemUpdate()
  if quit == 0 and SameObjects(owner, owner) == 1 then held = 1 end
  target = owner
end
function play(site, what)
  request = what
  count = (count or 0) + 1
  level = "bay" .. count
  console("load empty level " .. level)
  console("set level " .. level)
  frames(6)
  boat = InsertObject("boat", 0, 0, 0)
  LookAt(0, 150, -400, 0, 0, 0)
  frames(1)
  target = nil
  held = nil
  local before = restarts
  armed = 1
  sites[site]()
  for i = 1, 90 do
    if target then break end
    frames(1)
  end
  frames(2)
  if not target then print(site .. " " .. what .. ": the callback never ran") return end
  local done
  if what == "restart" then
    done = restarts == before + 1 and GetSetting("NeedRestart") == "0"
  else
    done = SameObjects(target, target) == 0
  end
  if held and done then print(site .. " " .. what .. " ok") end
end
function school()
  fish = InsertObject("boat", 5000, -500, 0, 0, 0, 0, 1, 1, 1, "fish")
  flock = InsertFlock()
  SetName(flock, "school" .. count)
end
function giveone() return fish end
sites = {
  render = function()
    -- A model raises its Render event only while the function was there at its first draw.
    function boat_Render(obj) act(obj) end
    boat = InsertObject("boat", 0, 30, 0)
  end,
  deformer = function()
    function wave(obj, a, w, p, x) act(obj) return a, w, p, x end
    VertexShader(boat, "SineWave", 5, 50, 0, "wave")
  end,
  filterlight = function()
    setglobal("_" .. level .. "_FilterLight", function(under, r, g, b) act(boat) return r, g, b end)
  end,
  update = function()
    school()
    setglobal("school" .. count .. "_Update", function(f) act(f) end)
    Cmd(flock, "Add giveone")
  end,
  flockupdate = function()
    school()
    function fish_FlockUpdate(obj, dx, dy, dz) act(flock) end
    Cmd(flock, "Add giveone")
  end,
  add = function()
    school()
    function giveone() act(flock) return fish end
    Cmd(flock, "Add giveone")
  end,
  particle = function()
    source = InsertParticleSource("spark.par", 0, 0, 0)
    function born(x, y, z, w, h, a, vx, vy, vz, self, parent)
      act(self)
      return x, y, z, w, h, a, vx, vy, vz
    end
    SetCreationFunction(source, "born")
  end,
  mask = function()
    generator = InsertSCNGenerator()
    Cmd(generator, "init 5 5")
    function mask(x, y, z, nx, ny, nz) act(generator) return 255 end
    Cmd(generator, "layer sand mask")
    Cmd(generator, "finalize made" .. count)
  end,
}
)";

class NestedFrameScenario : public ::testing::TestWithParam<const char*> {};

TEST_P(NestedFrameScenario, RequestsWaitForTheOuterFrame) {
    const std::string site = GetParam();
    scenario::TempDir dir;
    std::string body;
    for (const char* request : {"destroy", "restart", "kill"}) body += "  play('" + site + "', '" + request + "')\n";
    scenario::WriteGame(dir, kNestedPlay + scenario::MainScript(body));
    scenario::WriteSparks(dir);
    const scenario::SRun run = scenario::RunScenario(dir);
    scenario::ExpectCleanEnd(run, dir);
    for (const char* request : {"destroy", "restart", "kill"})
        EXPECT_NE(run.log.find(site + " " + request + " ok"), std::string::npos) << request << "\n" << run.log;
    // Once for the one place that asked, however often it asked.
    const size_t first = run.log.find("SystemUpdate at scripts\\main.lua:");
    ASSERT_NE(first, std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("SystemUpdate at scripts\\main.lua:", first + 1), std::string::npos) << run.log;
}

INSTANTIATE_TEST_SUITE_P(Sites, NestedFrameScenario,
                         ::testing::Values("render", "deformer", "filterlight", "update", "flockupdate", "add",
                                           "particle", "mask"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A deformer's function that tries to change the model it is deforming: each change is refused with
// its line, the deformer goes on writing into arrays that are still there, and the same changes made
// afterwards, outside the function, are made.
TEST(DeformerScenario, ItsFunctionCannotChangeTheModelItDeforms) {
    scenario::TempDir dir;
    scenario::WriteGame(dir, scenario::MainScript(R"(
  stage()
  function wave(obj, a, w, p, x)
    if not tried then
      tried = 1
      SetTemplate(obj, "raft")
      LoadWAFShaders(obj, "swim.waf")
      VertexShader(obj, "Twist", 1, 1, "")
      Reset(obj)
      print("the deformer function went on")
    end
    return a, w, p, x
  end
  VertexShader(boat, "SineWave", 5, 50, 0, "wave")
  frames(4)
  SetTemplate(boat, "raft")
  LoadWAFShaders(boat, "swim.waf")
  frames(2)
  if strfind(strlower(GetTemplateName(boat)), "raft") then print("changed outside") end
)"));
    vyxWriters::CWafWriter waf;
    waf.AddEntry(0);
    waf.AddEntry(2);
    ASSERT_TRUE(waf.Save(dir.Path() + "/swim.waf"));
    const scenario::SRun run = scenario::RunScenario(dir);
    scenario::ExpectCleanEnd(run, dir);
    for (const char* line : {"SetTemplate: refused inside the model's own deformer function",
                             "LoadWAFShaders: refused inside the model's own deformer function",
                             "VertexShader: refused inside the model's own deformer function",
                             "Reset: refused inside the model's own deformer function",
                             "the deformer function went on", "changed outside"})
        EXPECT_NE(run.log.find(line), std::string::npos) << line << "\n" << run.log;
}

}  // namespace
