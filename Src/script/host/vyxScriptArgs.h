// Reading script arguments the way every engine function reads them: optional numbers with their
// defaults, integers truncated toward zero, colour bytes masked to 8 bits.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "math/vyxMath.h"
#include "math/vyxMathFunctions.h"
#include "script/host/vyxLua4Compat.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace vyxLib {

// Truncated toward zero; NaN gives 0 and values beyond the int range stop at its ends, so that no
// script number makes the conversion undefined.
inline int ScriptInt(double value) { return kivMath::TruncateToInt(value); }

inline int ScriptOptInt(lua_State* L, int index, double def) { return ScriptInt(luaL_optnumber(L, index, def)); }

inline float ScriptOptFloat(lua_State* L, int index, double def) {
    return static_cast<float>(luaL_optnumber(L, index, def));
}

// A text argument as 4.0 read one: up to its first zero byte, and a number as its text with 16
// significant digits, so that the number written is the number read back.
inline std::string ScriptOptText(lua_State* L, int index, const char* def) {
    if (lua_type(L, index) == LUA_TNUMBER) return CLua4Compat::NumberText(lua_tonumber(L, index));
    return luaL_optstring(L, index, def);
}

// An optional text argument, "" when absent; a number comes as Lua writes it.
inline std::string ScriptOptString(lua_State* L, int index) { return luaL_optstring(L, index, ""); }

// Three optional numbers from `first` on, each 0 by default.
inline Vector3D ScriptOptVector(lua_State* L, int first) {
    return Vector3D(ScriptOptFloat(L, first, 0), ScriptOptFloat(L, first + 1, 0), ScriptOptFloat(L, first + 2, 0));
}

// One channel of a packed A8R8G8B8 colour: truncated, low 8 bits.
inline std::uint32_t ColourChannel(double value) { return static_cast<std::uint32_t>(ScriptInt(value)) & 0xFF; }

inline std::uint32_t PackColour(double a, double r, double g, double b) {
    return ColourChannel(a) << 24 | ColourChannel(r) << 16 | ColourChannel(g) << 8 | ColourChannel(b);
}

// Pushes the numbers as results and returns how many there are.
inline int PushNumbers(lua_State* L, std::initializer_list<double> values) {
    for (double v : values) lua_pushnumber(L, v);
    return static_cast<int>(values.size());
}

// Pushes 1 or 0, as scripts read a yes or no, and returns 1 (one result).
inline int PushFlag(lua_State* L, bool flag) {
    lua_pushnumber(L, flag ? 1 : 0);
    return 1;
}

inline void PushVector(lua_State* L, const Vector3D& v) {
    lua_pushnumber(L, v.x);
    lua_pushnumber(L, v.y);
    lua_pushnumber(L, v.z);
}

}  // namespace vyxLib
