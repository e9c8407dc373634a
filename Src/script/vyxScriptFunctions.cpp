#include "script/vyxScriptFunctions.h"

#include "engine/vyxScene.h"
#include "script/vyxObjectFunctions.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace vyxLib {

namespace {
// Lua's own error messages are not shown to the player; only chunk statuses reach the log.
int VYX_Alert(lua_State*) { return 0; }
}  // namespace

void RegisterScriptFunctions() {
    CEngine* engine = GetEngine();
    if (!engine) return;
    lua_State* L = engine->GetScriptHost()->GetLuaState();
    lua_pushnumber(L, 1);
    lua_setglobal(L, "VIEWDISTSCALE");
    lua_pushcfunction(L, VYX_Alert);
    lua_setglobal(L, "_ALERT");
    for (const auto* group : {&GeneralScriptFunctions(), &EngineScriptFunctions(), &MaterialScriptFunctions(),
                              &ScreenScriptFunctions(), &VectorScriptFunctions(), &ObjectScriptFunctions(),
                              &ModelObjectScriptFunctions(), &DialogueScriptFunctions(), &SaveScriptFunctions(),
                              &SystemScriptFunctions(), &WaterScriptFunctions(), &MediaScriptFunctions(),
                              &SkyWeatherScriptFunctions(), &SCNScriptFunctions(),
                              &EffectScriptFunctions(), &VideoScriptFunctions(), &PhotoScriptFunctions(),
                              &SoftBodyScriptFunctions()}) {
        for (const ScriptFunction& f : *group) {
            lua_pushcfunction(L, f.function);
            lua_setglobal(L, f.name);
        }
    }
    InitObjectCommands();
}

std::string JoinArguments(lua_State* L) {
    const int n = lua_gettop(L);
    std::string line;
    lua_getglobal(L, "tostring");
    const int tostring = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(L, tostring);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        size_t len = 0;
        if (const char* s = lua_tolstring(L, -1, &len)) line.append(s, len);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return line;
}

}  // namespace vyxLib
