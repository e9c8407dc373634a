// The water dispatcher: scripts set the current level's ocean up, switch the water and its effects,
// drop ripples, set the level and ask for the surface through Water(command, ...).
#include <algorithm>
#include <string>
#include <unordered_map>

#include "engine/vyxScene.h"
#include "engine/vyxStringUtil.h"
#include "environment/water/vyxRippleGrid.h"
#include "environment/water/vyxWater.h"
#include "script/host/vyxScriptArgs.h"
#include "script/vyxScriptFunctions.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace vyxLib {

namespace {

// Each enumerator is the position of its name in the WaterCommands table, so a new command must go
// in at the same place in both, or the switch in VYX_Water takes the wrong case.
enum EWaterCommand { ENABLE, ON, DISABLE, OFF, INIT, DROP, IND, GODRAYS, BELOW, INFINITE, FOAM };

// In table order; a map made per call, as cheap as the calls are rare.
std::unordered_map<std::string, int> WaterCommands() {
    // "level" is not in this table: for any spelling of it the lookup misses and VYX_Water handles
    // it after the switch.
    const char* names[] = {"enable", "on", "disable", "off", "init", "drop", "ind", "godrays", "below", "infinite", "foam"};
    std::unordered_map<std::string, int> commands;
    // Each name maps to its array position, e.g. "drop" to 5, which equals DROP.
    for (int i = 0; i < static_cast<int>(std::size(names)); ++i) commands.emplace(names[i], i);
    return commands;
}

// Reads Lua arguments 2 to 12, each falling back to its default when absent; the one size argument
// sets both log2Columns and log2Rows.
void InitOcean(lua_State* L, CWater& water) {
    CWaterInitParams p;
    const int log2Size = ScriptOptInt(L, 2, 5);
    p.log2Columns = p.log2Rows = log2Size;
    p.choppiness = ScriptOptFloat(L, 3, -40);
    p.amplitude = ScriptOptFloat(L, 4, 0.0008);
    p.wind[0] = ScriptOptFloat(L, 5, 30);
    p.wind[1] = ScriptOptFloat(L, 6, 10);
    p.patchWidth = ScriptOptFloat(L, 7, 100);
    p.patchDepth = ScriptOptFloat(L, 8, 100);
    p.waveHeightRange = ScriptOptFloat(L, 9, 300);
    p.gridExtent = ScriptOptFloat(L, 10, 300);
    // Any number above zero turns the flag on; zero, a negative number or no argument leave it 0.
    p.displacementCache = luaL_optnumber(L, 11, 0) > 0 ? 1 : 0;
    p.ripples = luaL_optnumber(L, 12, 0) > 0 ? 1 : 0;
    water.InitOcean(p);
}

// Does nothing when the water has no ripple grid. Column and row are clamped to 1..size-2, keeping
// drops off the border cells: with a size of 64, last is 62, so 0 becomes 1 and 100 becomes 62.
void Drop(lua_State* L, CWater& water) {
    CRippleGrid* ripples = water.GetRippleGrid();
    if (!ripples) return;
    const int last = static_cast<int>(ripples->GetSize()) - 2;
    const int column = std::clamp(ScriptOptInt(L, 2, 0), 1, last);
    const int row = std::clamp(ScriptOptInt(L, 3, 0), 1, last);
    ripples->AddDrop(static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row));
}

}  // namespace

// Always pushes one number, except "ind", which pushes two. Without an engine or water it pushes 0
// before reading any argument.
int VYX_Water(lua_State* L) {
    CEngine* engine = GetEngine();
    CWater* water = engine ? engine->GetWater() : nullptr;
    if (!water) {
        lua_pushnumber(L, 0);
        return 1;
    }
    const std::string command = luaL_checkstring(L, 1);
    // Only the exact lower-case "level" queries the surface height, at x from argument 2 and z
    // from argument 3, with y 0.
    if (command == "level") {
        lua_pushnumber(L, water->GetHeight(Vector3D(ScriptOptFloat(L, 2, 0), 0.0f, ScriptOptFloat(L, 3, 0))));
        return 1;
    }
    const std::string lower = ToLower(command);
    const std::unordered_map<std::string, int> commands = WaterCommands();
    const auto found = commands.find(lower);
    if (found != commands.end()) {
        switch (found->second) {
        case ENABLE:
        case ON:
            water->SetRenderable(true);
            water->SetUpdatable(true);
            break;
        case DISABLE:
        case OFF:
            water->SetRenderable(false);
            water->SetUpdatable(false);
            break;
        case INIT: InitOcean(L, *water); break;
        case DROP: Drop(L, *water); break;
        case IND: {
            const auto [column, row] = water->GetDisplacement(ScriptOptFloat(L, 2, 0), ScriptOptFloat(L, 3, 0));
            lua_pushnumber(L, column);
            lua_pushnumber(L, row);
            return 2;
        }
        case GODRAYS:
            // The size defaults to the current god-ray size, so leaving out argument 3 keeps it.
            water->SetGodRays(luaL_optnumber(L, 2, 0) > 0, ScriptOptFloat(L, 3, water->GetGodRaySize()));
            break;
        case BELOW: lua_pushnumber(L, water->IsBelow() ? 1 : 0); return 1;
        case INFINITE: water->SetInfinite(luaL_optnumber(L, 2, 0) > 0); break;
        case FOAM: water->SetFoam(luaL_optnumber(L, 2, 0) > 0); break;
        default: break;
        }
    }
    // Any spelling of "level" but the exact lower-case query sets the level.
    if (lower == "level") {
        // luaL_checknumber raises a Lua error when argument 2 is not a number, so setting the
        // level without a value does not return here.
        water->SetLevel(static_cast<float>(luaL_checknumber(L, 2)));
        lua_pushnumber(L, 1);
        return 1;
    }
    // Every case that breaks out of the switch ends here, so enable, init, drop and the rest
    // return 0, as an unknown command does.
    lua_pushnumber(L, 0);
    return 1;
}

// Built once on the first call and shared by every caller after that.
const std::vector<ScriptFunction>& WaterScriptFunctions() {
    static const std::vector<ScriptFunction> functions = {
        {"Water", VYX_Water},
    };
    return functions;
}

}  // namespace vyxLib
