// print, print_debug, console and include.
#include <strings.h>

#include <memory>

#include "engine/vyxLevel.h"
#include "engine/vyxLog.h"
#include "engine/vyxScene.h"
#include "engine/vyxStringUtil.h"
#include "physics/vyxPhysicsWorld.h"
#include "screen/vyxConsole.h"
#include "script/vyxLevelInsert.h"
#include "script/vyxScriptFunctions.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace vyxLib {

int VYX_print(lua_State* L) {
    CEngine* engine = GetEngine();
    // Nothing reaches the console while it is not logging; returning 0 hands the script no values.
    if (!engine || !engine->GetConsole()->IsLogging()) return 0;
    engine->GetConsole()->PrintText(JoinArguments(L));
    return 0;
}

int VYX_print_debug(lua_State* L) {
    CEngine* engine = GetEngine();
    lua_Debug ar;
    // Stack level 1 is the Lua function that called print_debug; "nSl" fills its name, source and
    // line fields. Nothing is logged when there is no such caller.
    if (!engine || !lua_getstack(L, 1, &ar) || !lua_getinfo(L, "nSl", &ar)) return 0;
    LogPrint("line: %d", ar.currentline);
    LogPrint("linedefined: %d", ar.linedefined);
    // Lua may give no name for the caller; null fields print as empty.
    LogPrint("func: (%s) %s", ar.namewhat ? ar.namewhat : "", ar.name ? ar.name : "");
    LogPrint("short_src: (%s)", ar.short_src);
    return 0;
}

int VYX_console(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    const std::string line = JoinArguments(L);
    // All the arguments are joined into one line, which runs as a single console command.
    engine->GetConsole()->Execute(line.c_str(), true, engine);
    return 0;
}

int VYX_include(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    if (!engine->GetLevel()) {
        LogPrint("First create empty scene and make it active");
        // The 0 pushed here is the script's failure result.
        lua_pushnumber(L, 0);
        return 1;
    }
    const char* name = luaL_checkstring(L, 1);
    // No library is loaded: the one name known makes the physics world.
    CPhysicsWorld* world = strcasecmp(name, "newton.dll") == 0 ? CreatePhysicsWorld(engine) : nullptr;
    if (!world) {
        lua_pushnumber(L, 0);
        return 1;
    }
    // The level takes ownership of the new world, and the world's handle is returned to the
    // script.
    return AddToLevel(L, engine, engine->GetLevel(), std::unique_ptr<CEngineObject>(world));
}

const std::vector<ScriptFunction>& GeneralScriptFunctions() {
    static const std::vector<ScriptFunction> functions = {
        {"print", VYX_print},
        {"print_debug", VYX_print_debug},
        {"include", VYX_include},
        {"console", VYX_console},
    };
    return functions;
}

}  // namespace vyxLib
