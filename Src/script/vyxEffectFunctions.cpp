// The environment effects' objects made by scripts: particle sources and flocks.
#include <cfloat>
#include <memory>
#include <string>

#include "engine/vyxLevel.h"
#include "engine/vyxLog.h"
#include "engine/vyxScene.h"
#include "environment/effects/vyxFlock.h"
#include "environment/effects/vyxParticleSource.h"
#include "script/host/vyxScriptArgs.h"
#include "script/vyxEffectFunctions.h"
#include "script/vyxLevelInsert.h"
#include "script/vyxScriptFunctions.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace vyxLib {

// dynamic_cast gives null for an object of any other class, so a flock passed to
// RemoveAllParticles is ignored.
CParticleSource* LuaToParticleSource(lua_State* L, int index) {
    return dynamic_cast<CParticleSource*>(LuaToObject(L, index));
}

// The arguments are the definition file, the position from argument 2, the X, Y and Z angles (5 to
// 7), the scale (8 to 10, default 1), and then the delay, the emit time and the lifetime.
int VYX_InsertParticleSource(lua_State* L) {
    const std::string file = luaL_optstring(L, 1, "");
    const Vector3D position = ScriptOptVector(L, 2);
    const float ax = ScriptOptFloat(L, 5, 0), ay = ScriptOptFloat(L, 6, 0), az = ScriptOptFloat(L, 7, 0);
    const Vector3D scale(ScriptOptFloat(L, 8, 1), ScriptOptFloat(L, 9, 1), ScriptOptFloat(L, 10, 1));
    const float delay = ScriptOptFloat(L, 11, 0);
    // With FLT_MAX as the default, a source emits and lives without end unless a time is given.
    const float emitTime = ScriptOptFloat(L, 12, FLT_MAX);
    const float lifetime = ScriptOptFloat(L, 13, FLT_MAX);

    CEngine* engine = GetEngine();
    // Without an engine, nothing is returned. Without a level, the one value left on top of the
    // stack is returned.
    if (!engine) return 0;
    CLevel* level = LevelToInsertIn(L, engine, "particle source");
    if (!level) return 1;
    auto source = std::make_unique<CParticleSource>();
    // When the definition fails to load, the log names the file and 0 is returned; the unique_ptr
    // frees the unused source.
    if (!source->LoadDefinition(engine, file)) {
        LogPrint("Can't start %s", file.c_str());
        lua_pushnumber(L, 0);
        return 1;
    }
    // The rotation starts from the identity and turns about X, then Y, then Z. It is handed on as
    // a quaternion.
    Matrix3D rotation(1.0f);
    rotation.RotateX(ax);
    rotation.RotateY(ay);
    rotation.RotateZ(az);
    source->SetPlacement(position, scale, Quaternion(rotation));
    source->SetTimers(delay, emitTime, lifetime);
    // The level takes ownership of the source, and AddToLevel's count of pushed values becomes
    // this call's result.
    return AddToLevel(L, engine, level, std::move(source));
}

int VYX_RemoveAllParticles(lua_State* L) {
    if (CParticleSource* source = LuaToParticleSource(L, 1)) source->RemoveAllParticles();
    return 0;
}

// A flock takes no arguments; the engine and level checks are the same as for a particle source.
int VYX_InsertFlock(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    CLevel* level = LevelToInsertIn(L, engine, "flock");
    if (!level) return 1;
    return AddToLevel(L, engine, level, std::make_unique<CFlock>());
}

// The table is built once, on the first call, and the same vector is returned after that.
const std::vector<ScriptFunction>& EffectScriptFunctions() {
    static const std::vector<ScriptFunction> functions = {
        {"InsertParticleSource", VYX_InsertParticleSource},
        {"RemoveAllParticles", VYX_RemoveAllParticles},
        {"InsertFlock", VYX_InsertFlock},
    };
    return functions;
}

}  // namespace vyxLib
