// Script callbacks that destroy the object whose code called them, then insert something: the
// object must live on until the frame's flush, as its code is still running when the callback
// returns. Each scenario runs on the AddressSanitizer engine, so a use after free fails it.
#include <gtest/gtest.h>

#include <string>

#include "scenarios/ScenarioGame.h"

namespace {

using scenario::SScenario;

// school(): the stage and a flock of one member ("fish", far east of the camera, so it wraps).
constexpr const char* kSchool = R"(
  function school()
    stage()
    fish = InsertObject('boat', 5000, -500, 0, 0, 0, 0, 1, 1, 1, 'fish')
    flock = InsertFlock()
    Cmd(flock, 'Add giveone')
  end
  function giveone() return fish end
  function fish_Update(obj) end
)";

const SScenario kCallbackScenarios[] = {
    {"FlockDestroyedByItsOwnUpdateHook",
     "  school()\n"
     "  SetName(flock, 'school')\n"
     "  function school_Update(f)\n"
     "    Destroy(f)\n"
     "    InsertFlock()\n"
     "  end\n"
     "  frames(4)\n",
     nullptr, nullptr},
    {"FlockDestroyedByAMembersHook",
     "  school()\n"
     "  function fish_FlockUpdate(obj, dx, dy, dz)\n"
     "    if flock then Destroy(flock) flock = nil InsertFlock() end\n"
     "  end\n"
     "  frames(4)\n",
     nullptr, nullptr},
    {"MemberDestroyedByTheSpawnHook",
     "  school()\n"
     "  function fish_FlockSpawn(obj, x, y, z)\n"
     "    Destroy(obj)\n"
     "    InsertSCNGenerator()\n"
     "    spawned = 1\n"
     "    return x, y, z, 1\n"
     "  end\n"
     "  for i = 1, 90 do\n"
     "    if spawned then break end\n"
     "    frames(1)\n"
     "  end\n"
     "  if spawned then print('spawn hook ran') end\n",
     nullptr, "spawn hook ran"},
    {"ParticleSourceDestroyedByItsCreationFunction",
     "  stage()\n"
     "  source = InsertParticleSource('spark.par', 0, 0, 0)\n"
     "  function born(x, y, z, w, h, a, vx, vy, vz, self, parent)\n"
     "    if self == source then Destroy(source) source = nil InsertFlock() print('source destroyed') end\n"
     "    return x, y, z, w, h, a, vx, vy, vz\n"
     "  end\n"
     "  SetCreationFunction(source, 'born')\n"
     "  frames(6)\n",
     nullptr, "source destroyed"},
    {"GeneratorDestroyedByItsLayerMask",
     "  stage()\n"
     "  generator = InsertSCNGenerator()\n"
     "  Cmd(generator, 'init 5 5')\n"
     "  function mask(x, y, z, nx, ny, nz)\n"
     "    if generator then Destroy(generator) generator = nil InsertFlock() end\n"
     "    return 255\n"
     "  end\n"
     "  Cmd(generator, 'layer sand mask')\n"
     "  Cmd(generator, 'finalize made')\n"
     "  if FindObject('made') ~= 0 then print('scene made') end\n"
     "  frames(2)\n",
     nullptr, "scene made"},
};

class CallbackScenario : public ::testing::TestWithParam<SScenario> {};

TEST_P(CallbackScenario, EndsCleanly) {
    const SScenario& s = GetParam();
    scenario::TempDir dir;
    scenario::WriteGame(dir, scenario::MainScript(std::string(kSchool) + s.body));
    scenario::WriteSparks(dir);
    const scenario::SRun run = scenario::RunScenario(dir);
    scenario::ExpectCleanEnd(run, dir);
    if (s.expected) EXPECT_NE(run.log.find(s.expected), std::string::npos) << run.log;
}

INSTANTIATE_TEST_SUITE_P(Scripts, CallbackScenario, ::testing::ValuesIn(kCallbackScenarios),
                         [](const ::testing::TestParamInfo<SScenario>& info) { return info.param.name; });

}  // namespace
