// Hostile game folders for the ground: the scene generator commanded from its own build's script
// functions and given sizes and counts far beyond any scene, terrains with bad cell sizes, rays of
// any length and paths around long walls, and scenes whose faces outgrow their ids. Each must end
// cleanly under AddressSanitizer with the log lines that say what was refused or limited.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ScnWriter.h"
#include "content/textures/vyxImageFiles.h"
#include "scenarios/ScenarioGame.h"

using namespace scenario;

namespace {

// A 1024 x 1024 heightmap, flat but for a wall across every row but the top two, and its texture.
void WriteWalledTerrain(const TempDir& dir) {
    // The buffer size is computed in size_t: 1024 * 1024 * 3 = 3145728 bytes, all zero to start.
    constexpr int kSide = 1024;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kSide) * kSide * 3, 0);
    // Rows as the file stores them, bottom first: the wall at columns 300 and 301, open in rows 1022 up.
    for (int r = 0; r < 1022; ++r)
        for (int c = 300; c < 302; ++c) rgb[(static_cast<std::size_t>(r) * kSide + c) * 3 + 1] = 200;
    ASSERT_TRUE(vyxLib::WriteTGA((dir.Path() + "/isle.tga").c_str(), kSide, kSide, rgb.data()));
    // Writing an empty placeholder makes the Textures/Terrain/isle folder exist before the texture
    // is written into it.
    dir.Write("Textures/Terrain/isle/.keep", "");
    // An 8 x 8 texture of one grey, 192 bytes.
    const std::vector<std::uint8_t> texture(8 * 8 * 3, 120);
    ASSERT_TRUE(vyxLib::WriteTGA((dir.Path() + "/Textures/Terrain/isle/isle.tga").c_str(), 8, 8, texture.data()));
}

// A scene whose blended borders take a sub-mesh past 65535 faces, and one with more sub-meshes than
// ids can name.
void WriteOversizedScenes(const TempDir& dir) {
    vyxWriters::CScnWriter seam;
    seam.AddSubMesh("seam", true);
    // Four vertices in a zigzag: (0,0,0), (40,0,40), (80,0,0), (120,0,40).
    for (int v = 0; v < 4; ++v) seam.AddVertex(static_cast<float>(v) * 40.0f, 0, static_cast<float>(v % 2) * 40.0f);
    // 0xFFFF = 65535 faces that alternate between triangle 0-1-2 with material 0 and triangle
    // 1-2-3 with material 1; the log expects 98303 faces once the blended borders are counted.
    for (int f = 0; f < 0xFFFF; ++f) {
        if (f % 2 == 0) seam.AddFace(0, 1, 2, 0, {0, 0, 1, 0, 0, 1});
        else seam.AddFace(1, 2, 3, 1, {0, 0, 1, 0, 0, 1});
    }
    // The order fixes the indices: hull is material 0 and sail is material 1, the names the test
    // reads back through 'Mat'.
    seam.AddMaterial("hull");
    seam.AddMaterial("sail");
    ASSERT_TRUE(seam.Save(dir.Path() + "/seam.scn"));
    vyxWriters::CScnWriter many;
    // The bound is inclusive, so 0 to 0x8000 makes 32769 sub-meshes, one more than the 32768 the
    // log says ids can name; sub-mesh 32768 has its vertex at (68, 0, 327).
    for (int s = 0; s <= 0x8000; ++s) {
        many.AddSubMesh("s");
        many.AddVertex(static_cast<float>(s % 100), 0, static_cast<float>(s / 100));
    }
    ASSERT_TRUE(many.Save(dir.Path() + "/many.scn"));
}

}  // namespace

// mask, weight and place run during the generator's build, and each sends commands to the same
// generator; every such command must be refused. 'finalize inner' must make no object, so the
// lookup prints 0. After the build, a fresh init, layer and finalize must still load the scene
// "again".
TEST(GroundScenario, GeneratorCommandedFromItsOwnScriptFunctions) {
    ExpectCleanRun("  stage()\n"
                   "  g = InsertSCNGenerator()\n"
                   "  Cmd(g, 'mdp 1.2 30 3') Cmd(g, 'transform 0 0 0 20 20')\n"
                   "  function mask(x, y, z)\n"
                   "    Cmd(g, 'init 2 2') Cmd(g, 'mdp 1 1 1') Cmd(g, 'layer more mask') Cmd(g, 'bitmap none.tga')\n"
                   "    return 255\n"
                   "  end\n"
                   "  function weight() Cmd(g, 'grass -1 1 2 3 4 weight') Cmd(g, 'finalize inner') return 1 end\n"
                   "  function place(x, y, z)\n"
                   "    Cmd(g, 'obj -1 boat 3 place') Cmd(g, 'island 5') Cmd(g, 'rand 9')\n"
                   "    return 0.2, x, y, z, 0, 1, 0\n"
                   "  end\n"
                   "  Cmd(g, 'layer hull mask') Cmd(g, 'grass 0 10 20 30 8 weight') Cmd(g, 'obj 0 boat 2 place')\n"
                   "  Cmd(g, 'finalize made')\n"
                   "  print(format('inner %d', FindObject('inner') or 0))\n"
                   "  Cmd(g, 'init 5 5') Cmd(g, 'layer sail') Cmd(g, 'finalize again')\n"
                   "  frames(3)\n",
                   {"SCNGenerator: 'init' refused while the generator's build calls a script function",
                    "SCNGenerator: 'mdp' refused", "SCNGenerator: 'layer' refused", "SCNGenerator: 'bitmap' refused",
                    "SCNGenerator: 'grass' refused", "SCNGenerator: 'finalize' refused", "SCNGenerator: 'obj' refused",
                    "SCNGenerator: 'island' refused", "inner 0", "Loading scene: again"});
}

// Sizes are refused outright: 1050625 points is 1025 x 1025, and 4097 x 4097 is 16785409. Counts
// are cut to their limits instead. 'nowhere' always returns 0, so its grass places nothing, and
// the expected line shows the attempts stopping at 10000000, ten per wanted item.
TEST(GroundScenario, GeneratorSizesAndCountsBeyondAnyScene) {
    ExpectCleanRun("  stage()\n"
                   "  g = InsertSCNGenerator()\n"
                   "  Cmd(g, 'init 100000 100000') Cmd(g, 'init 4097 4097')\n"
                   "  Cmd(g, 'mdp 1 1 2000000000')\n"
                   "  Cmd(g, 'init 9 9') Cmd(g, 'transform 0 0 0 20 20')\n"
                   "  Cmd(g, 'step 0.1 1 2000000000') Cmd(g, 'sin 0.1 1 3 2000000000')\n"
                   "  Cmd(g, 'particles 1 0 2000000000')\n"
                   "  Cmd(g, 'layer hull')\n"
                   "  function nowhere() return 0 end\n"
                   "  Cmd(g, 'grass 0 1 2 3 2000000000') Cmd(g, 'grass 0 4 5 6 2000000000 nowhere')\n"
                   "  Cmd(g, 'obj 0 boat 2000000000')\n"
                   "  Cmd(g, 'finalize big')\n"
                   "  frames(3)\n",
                   {"CHeightField: Size 100000x100000 is too large (at most 1050625 points), no heights",
                    "CHeightField: Size 4097x4097 is too large",
                    "CHeightField: Midpoint displacement level 2000000000 limited to 10",
                    "CHeightField: Fault steps 2000000000 limited to 100000",
                    "CHeightField: Particle steps 2000000000 limited to 10000000",
                    "SCNGenerator: grass count 2000000000 limited to 1000000",
                    "SCNGenerator: obj count 2000000000 limited to 10000", "Total grass: 1000000",
                    "SCNGenerator: grass rule 'nowhere' placed 0 of 1000000 items after 10000000 attempts"});
}

// Cell sizes 0 and -5 give 0 instead of a terrain. With cell size 10 the path runs from picture
// column 200 to 320 along row 512, that is path cells 100 to 160 in row 256. The wall blocks the
// direct way of about 60 nodes, so a path through the open top rows, about 255 rows up and back
// down, needs more than 570 nodes. The detail of 2000000000 and the rays with huge coordinates
// only have to end without a fault.
TEST(GroundScenario, TerrainCellSizesRaysAndDetours) {
    // Path cells are pairs of picture cells: 100 and 160 lie either side of the wall, row 256 in the middle.
    ExpectCleanRun("  stage()\n"
                   "  zero = InsertTerrain('isle', 'isle.tga', '', '', 0)\n"
                   "  below = InsertTerrain('isle', 'isle.tga', '', '', -5)\n"
                   "  t = InsertTerrain('isle', 'isle.tga', '', '', 10, 1)\n"
                   "  print(format('terrains %d %d %d', zero, below, t ~= 0 and 1 or 0))\n"
                   "  print(format('ray far %d', IntersectLine(t, -1e12, 5000, -1e12, 1e12, 5000, 1e12)))\n"
                   "  print(format('ray out %d', IntersectLine(t, 100, 2000, 3000, 1e30, 1500, 3000)))\n"
                   "  print(format('ray huge %d', IntersectLine(t, -3e38, -3e38, -3e38, 3e38, 3e38, 3e38)))\n"
                   "  print(format('ray wall %d', IntersectLine(t, 100, 100, 5120, 1e12, 100, 5120)))\n"
                   "  nodes = 0\n"
                   "  function node(x, z) nodes = nodes + 1 end\n"
                   "  Cmd(t, 'path 2005 5125 3205 5125 node')\n"
                   "  print(format('path %s', nodes > 570 and 'around the wall' or 'not found'))\n"
                   "  Cmd(t, 'detail 2000000000')\n"
                   "  LookAt(5000, 400, 5000, 6000, 0, 6000)\n"
                   "  frames(2)\n",
                   {"InsertTerrain: cell size 0 refused, it must be above 0",
                    "InsertTerrain: cell size -5 refused, it must be above 0", "terrains 0 0 1", "ray far 0",
                    "ray out 0", "ray huge 0", "ray wall 1", "path around the wall"},
                   WriteWalledTerrain);
}

// 65534 is even, so that face keeps material 0 (hull); 65537 lies past the original 65535 faces,
// in the part split off, and reads as sail.
TEST(GroundScenario, SceneFacesPastTheirIds) {
    ExpectCleanRun("  stage()\n"
                   "  seam = InsertSCNFile('seam.scn', 0, 0, 1)\n"
                   "  many = InsertSCNFile('many.scn', 0, 0, 0, 0)\n"
                   "  print(format('seam pieces %s %s', Fnc(seam, 'Mat', 65534), Fnc(seam, 'Mat', 65536 + 1)))\n"
                   "  frames(3)\n",
                   {"Err: Scene [seam.scn]: sub-mesh 0 has 98303 faces with its blended borders, split in 2",
                    "Err: Scene [many.scn]: 32769 sub-meshes, the 1 past the 32768 that ids can name are skipped",
                    "seam pieces hull sail"},
                   WriteOversizedScenes);
}
