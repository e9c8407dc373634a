// The SCN scene functions: InsertSCNFile loads a scene into the current level.
#include <memory>

#include "content/vyxSCNLoader.h"
#include "engine/vyxLevel.h"
#include "engine/vyxLog.h"
#include "engine/vyxScene.h"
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
    CLevel* level = engine->GetLevel();
    if (!level) {
        LogPrint("Can't insert SCN in NULL level");
        lua_pushnumber(L, 0);
        return 1;
    }
    auto scene = std::make_unique<SCNLoader>(engine, file, nullptr, lightmaps, tangents, blendAll, extras);
    engine->AddObject(scene.get(), level, true);
    SCNLoader* added = scene.release();   // the level owns it now
    added->InitialUpdate(engine, level);
    level->FlushPending(engine);
    lua_pushnumber(L, static_cast<lua_Number>(ObjectToLua(added)));
    return 1;
}

}  // namespace

const std::vector<ScriptFunction>& SCNScriptFunctions() {
    static const std::vector<ScriptFunction> functions = {
        {"InsertSCNFile", VYX_InsertSCNFile},
    };
    return functions;
}

}  // namespace vyxLib
