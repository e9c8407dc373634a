// The engine function table: every global function the game's scripts call, registered once into
// the script host's Lua state.
#pragma once

#include <string>
#include <vector>

struct lua_State;

namespace vyxLib {

using ScriptFunctionPointer = int (*)(lua_State*);

struct ScriptFunction {
    const char* name;
    ScriptFunctionPointer function;
};

// Each group of functions hands its entries to the table.
const std::vector<ScriptFunction>& GeneralScriptFunctions();
const std::vector<ScriptFunction>& EngineScriptFunctions();
const std::vector<ScriptFunction>& MaterialScriptFunctions();
const std::vector<ScriptFunction>& ScreenScriptFunctions();
const std::vector<ScriptFunction>& VectorScriptFunctions();
const std::vector<ScriptFunction>& ObjectScriptFunctions();
const std::vector<ScriptFunction>& ModelObjectScriptFunctions();
const std::vector<ScriptFunction>& DialogueScriptFunctions();
const std::vector<ScriptFunction>& SaveScriptFunctions();
const std::vector<ScriptFunction>& SystemScriptFunctions();
const std::vector<ScriptFunction>& WaterScriptFunctions();
const std::vector<ScriptFunction>& MediaScriptFunctions();
const std::vector<ScriptFunction>& SkyWeatherScriptFunctions();
const std::vector<ScriptFunction>& SCNScriptFunctions();
const std::vector<ScriptFunction>& EffectScriptFunctions();
const std::vector<ScriptFunction>& VideoScriptFunctions();
const std::vector<ScriptFunction>& PhotoScriptFunctions();
const std::vector<ScriptFunction>& SoftBodyScriptFunctions();

// Sets VIEWDISTSCALE to 1 and registers the whole table as globals.
void RegisterScriptFunctions();
// Each entry as a global, called in a path scope named after it (whatever file it touches for the
// script stays inside the game folder). The entries must outlive the Lua state.
void RegisterGlobals(lua_State* L, const std::vector<ScriptFunction>& functions);
// The engine function that the global `name` calls; null when it is not one.
ScriptFunctionPointer RegisteredFunction(lua_State* L, const char* name);
// The joined tostring() of every argument, as print and console build their line.
std::string JoinArguments(lua_State* L);

}  // namespace vyxLib
