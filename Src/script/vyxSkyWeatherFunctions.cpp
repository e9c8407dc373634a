// The environment's script functions: the sky (SkyDome), the weather (Weather), falling debris
// (InsertMovableTris) and day/night coverage boxes (InsertDayNightCoverage).
#include <memory>
#include <string>

#include "engine/vyxLevel.h"
#include "engine/vyxScene.h"
#include "engine/vyxStringUtil.h"
#include "environment/sky/vyxDayNightCoverage.h"
#include "environment/sky/vyxMovableTris.h"
#include "environment/sky/vyxSkyDome.h"
#include "environment/sky/vyxWeather.h"
#include "math/vyxMathFunctions.h"
#include "script/host/vyxScriptArgs.h"
#include "script/vyxLevelInsert.h"
#include "script/vyxScriptFunctions.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace vyxLib {

namespace {

// Pushes one number and returns the result count 1, so each command can end with a single `return
// PushNumber(...)`.
int PushNumber(lua_State* L, double value) {
    lua_pushnumber(L, value);
    return 1;
}

// luaL_checknumber raises a Lua error for a missing or non-number argument, so a command with a
// bad argument stops there instead of using a default.
float CheckFloat(lua_State* L, int index) { return static_cast<float>(luaL_checknumber(L, index)); }

// Handles the "planets" command. The word in argument 2 is lowercased, so "ADD" works too. "clear"
// removes every planet; "add" reads a name, four numbers and a three-part axis from arguments
// 3–10; any other word pushes 0.
int Planets(lua_State* L, CEngine* engine, CSkyDome* sky) {
    const std::string what = ToLower(luaL_checkstring(L, 2));
    if (what == "clear") {
        sky->ClearPlanets();
        return PushNumber(L, 1);
    }
    if (what != "add") return PushNumber(L, 0);
    const char* name = luaL_checkstring(L, 3);
    const float size = CheckFloat(L, 4), spin = CheckFloat(L, 5), orbitAngle = CheckFloat(L, 6),
                orbitRate = CheckFloat(L, 7);
    const Vector3D axis(CheckFloat(L, 8), CheckFloat(L, 9), CheckFloat(L, 10));
    sky->AddPlanet(engine, name, size, spin, orbitAngle, orbitRate, axis);
    return PushNumber(L, 1);
}

}  // namespace

// Dispatches on the lowercased command in argument 1. Setters that are recognised push 1 and
// unknown commands push 0, while "get_time" and "color" push their own values instead.
int VYX_SkyDome(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return PushNumber(L, 0);
    CSkyDome* sky = engine->GetSkyDome();
    const std::string command = ToLower(luaL_checkstring(L, 1));
    if (command == "enable" || command == "on") {
        engine->EnableSky(true);
    } else if (command == "disable" || command == "off") {
        engine->EnableSky(false);
    } else if (command == "time") {
        sky->SetTime(CheckFloat(L, 2));
    } else if (command == "planets") {
        return Planets(L, engine, sky);
    } else if (command == "disp_off") {
        sky->SetRenderable(false);
    } else if (command == "disp_on") {
        sky->SetRenderable(true);
    } else if (command == "get_time") {
        return PushNumber(L, sky->GetTime());
    } else if (command == "sunsize") {
        sky->SetSunSize(CheckFloat(L, 2));
    } else if (command == "color") {
        // UpdateSunPosition runs first, so GetSunColor reads from a sun position brought up to
        // date in this same call.
        sky->UpdateSunPosition(engine);
        kivMath::Vector4D colour;
        // Negative components are clipped to 0, so a script never receives a value below zero. The
        // four components x, y, z, w are then pushed in that order.
        colour = ClipMinF(sky->GetSunColor(colour), 0.0f);
        for (float c : {colour.x, colour.y, colour.z, colour.w}) lua_pushnumber(L, c);
        return 4;
    } else {
        return PushNumber(L, 0);
    }
    return PushNumber(L, 1);
}

// Unlike SkyDome, the on/off, rain and display commands do not return early. They fall through to
// the kind loop, match no kind name and push 0, just as an unknown word does.
int VYX_Weather(lua_State* L) {
    CEngine* engine = GetEngine();
    CWeather* weather = engine ? engine->GetWeather() : nullptr;
    if (!weather) return PushNumber(L, 0);
    const std::string command = ToLower(luaL_checkstring(L, 1));
    if (command == "enable" || command == "on") {
        engine->EnableWeather(true);
    } else if (command == "disable" || command == "off") {
        engine->EnableWeather(false);
    } else if (command == "rain") {
        weather->SetMaxDrops(ScriptInt(luaL_checknumber(L, 2)));
    } else if (command == "disp_on") {
        weather->SetRenderable(true);
    } else if (command == "disp_off") {
        weather->SetRenderable(false);
    }
    // A matching word passes its position in this list (0 for "fine", 3 for "storm") and the
    // number in argument 2 to SetWeather. The 1 or 0 pushed is SetWeather's own result.
    static const char* const kKinds[] = {"fine", "cloudy", "overcast", "storm"};
    for (unsigned kind = 0; kind < CWeather::KINDS; ++kind)
        if (command == kKinds[kind]) return PushNumber(L, weather->SetWeather(kind, CheckFloat(L, 2)) ? 1 : 0);
    return PushNumber(L, 0);
}

int VYX_InsertMovableTris(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    // When LevelToInsertIn gives no level, the result count 1 is returned without this function
    // pushing anything itself.
    CLevel* level = LevelToInsertIn(L, engine, "movable tris");
    return level ? AddToLevel(L, engine, level, std::make_unique<CMovableTris>()) : 1;
}

int VYX_InsertDayNightCoverage(lua_State* L) {
    // Both corners are read before any check, from arguments 1–3 and 4–6, so they are read even
    // when the call then returns early.
    const Vector3D minimum = ScriptOptVector(L, 1), maximum = ScriptOptVector(L, 4);
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    CLevel* level = LevelToInsertIn(L, engine, "terrain");
    if (!level) return 1;
    auto coverage = std::make_unique<CDayNightCoverage>();
    coverage->SetCorners(minimum, maximum);
    return AddToLevel(L, engine, level, std::move(coverage));
}

const std::vector<ScriptFunction>& SkyWeatherScriptFunctions() {
    static const std::vector<ScriptFunction> functions = {
        {"SkyDome", VYX_SkyDome},
        {"Weather", VYX_Weather},
        {"InsertMovableTris", VYX_InsertMovableTris},
        {"InsertDayNightCoverage", VYX_InsertDayNightCoverage},
    };
    return functions;
}

}  // namespace vyxLib
