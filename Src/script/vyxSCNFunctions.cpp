// The SCN scene functions: InsertSCNFile loads a scene into the current level, InsertSCNGenerator
// adds a scene generator, InsertTerrain a heightmap terrain.
#include <cmath>
#include <initializer_list>
#include <memory>
#include <utility>

#include "content/scenes/vyxSCNGenerator.h"
#include "content/scenes/vyxSCNLoader.h"
#include "content/terrain/vyxTerrain.h"
#include "engine/vyxLevel.h"
#include "engine/vyxLog.h"
#include "engine/vyxScene.h"
#include "script/host/vyxScriptArgs.h"
#include "script/vyxLevelInsert.h"
#include "script/vyxScriptFunctions.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace vyxLib {

namespace {

// InsertSCNFile(file, lightmaps = 1, tangents = 0, blendAll = 0, extras = 1) -> handle or 0.
int VYX_InsertSCNFile(lua_State* L) {
    const char* file = luaL_checkstring(L, 1);
    const bool lightmaps = luaL_optnumber(L, 2, 1) > 0;
    const bool tangents = luaL_optnumber(L, 3, 0) > 0;
    const bool blendAll = luaL_optnumber(L, 4, 0) > 0;
    const bool extras = luaL_optnumber(L, 5, 1) > 0;
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    CLevel* level = LevelToInsertIn(L, engine, "SCN");
    if (!level) return 1;
    return AddToLevel(L, engine, level,
                      std::make_unique<SCNLoader>(engine, file, nullptr, lightmaps, tangents, blendAll, extras));
}

// InsertSCNGenerator() -> handle or 0.
int VYX_InsertSCNGenerator(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    CLevel* level = LevelToInsertIn(L, engine, "scene generator");
    return level ? AddToLevel(L, engine, level, std::make_unique<SCNGenerator>()) : 1;
}

// InsertTerrain(name, heightmap, -, -, cellSize = 97.65625, heightScale = 100, detail = 16,
// heightOffset = 0, xStretch = 1) -> handle or 0. The third and fourth arguments are not used.
int VYX_InsertTerrain(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const char* heightmap = luaL_checkstring(L, 2);
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    CLevel* level = LevelToInsertIn(L, engine, "terrain");
    if (!level) return 1;
    // A grid of no width, or one turned inside out, has no sane rays or triangles.
    const float cellSize = ScriptOptFloat(L, 5, 97.65625), xStretch = ScriptOptFloat(L, 9, 1.0);
    for (const auto& [what, value] : {std::pair{"cell size", cellSize}, std::pair{"x stretch", xStretch}}) {
        if (value > 0.0f && std::isfinite(value)) continue;
        LogPrint("InsertTerrain: %s %g refused, it must be above 0", what, static_cast<double>(value));
        lua_pushnumber(L, 0);
        return 1;
    }
    auto terrain = std::make_unique<CTerrain>();
    terrain->cellSize = cellSize;
    terrain->heightScale = ScriptOptFloat(L, 6, 100.0);
    terrain->heightOffset = ScriptOptFloat(L, 8, 0.0);
    terrain->xStretch = xStretch;
    if (!terrain->Init(engine, name, heightmap)) {
        lua_pushnumber(L, 0);
        return 1;
    }
    terrain->subdivisionDepth = ScriptOptInt(L, 7, 16);
    return AddToLevel(L, engine, level, std::move(terrain));
}

}  // namespace

const std::vector<ScriptFunction>& SCNScriptFunctions() {
    static const std::vector<ScriptFunction> functions = {
        {"InsertSCNFile", VYX_InsertSCNFile},
        {"InsertSCNGenerator", VYX_InsertSCNGenerator},
        {"InsertTerrain", VYX_InsertTerrain},
    };
    return functions;
}

}  // namespace vyxLib
