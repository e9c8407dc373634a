#include "script/vyxScriptFunctions.h"

#include "engine/vyxScene.h"
#include "platform/system/vyxPathScope.h"
#include "script/host/vyxCallNesting.h"
#include "script/host/vyxScriptHost.h"
#include "script/vyxObjectFunctions.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace vyxLib {

namespace {
// Lua's own error messages are not shown to the player; only chunk statuses reach the log.
int VYX_Alert(lua_State*) { return 0; }

// Every engine function runs in its own path scope: whatever file it opens, writes, moves or removes
// for the script stays inside the game folder, and a refusal names the function. It is also one
// level of call nesting: what it calls back runs inside it.
int CallInPathScope(lua_State* L) {
    const auto* entry = static_cast<const ScriptFunction*>(lua_touserdata(L, lua_upvalueindex(1)));
    const auto scope = vyxPlatform::CPathScope::Script(entry->name);
    const CCallNesting nesting;
    return entry->function(L);
}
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
        RegisterGlobals(L, *group);
    }
    InitObjectCommands();
}

void RegisterGlobals(lua_State* L, const std::vector<ScriptFunction>& functions) {
    for (const ScriptFunction& f : functions) {
        lua_pushlightuserdata(L, const_cast<ScriptFunction*>(&f));
        lua_pushcclosure(L, CallInPathScope, 1);
        lua_setglobal(L, f.name);
    }
}

ScriptFunctionPointer RegisteredFunction(lua_State* L, const char* name) {
    ScriptFunctionPointer function = nullptr;
    lua_getglobal(L, name);
    if (lua_tocfunction(L, -1) == CallInPathScope && lua_getupvalue(L, -1, 1)) {
        if (const auto* entry = static_cast<const ScriptFunction*>(lua_touserdata(L, -1))) function = entry->function;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return function;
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
