#include "script/vyxPhysicsArgs.h"

#include <algorithm>
#include <cmath>

#include "engine/vyxLog.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace vyxLib {

namespace {

// The physics function running behind the guard, for the readers' log lines.
const char* g_call = nullptr;

int CheckedCall(lua_State* L) {
    const auto function = reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1)));
    const char* name = lua_tostring(L, lua_upvalueindex(2));
    const int count = lua_gettop(L);
    for (int i = 1; i <= count; ++i) {
        const int type = lua_type(L, i);
        if (type != LUA_TNUMBER && !(type == LUA_TSTRING && lua_isnumber(L, i))) continue;
        if (std::isfinite(lua_tonumber(L, i))) continue;
        LogPrint("%s: argument %d is not a finite number, the call is refused", name, i);
        return 0;
    }
    const char* outer = g_call;
    g_call = name;
    // A script error raised by the function (a missing required argument) unwinds through here.
    struct SRestore {
        const char* outer;
        ~SRestore() { g_call = outer; }
    } restore{outer};
    return function(L);
}

}  // namespace

void RegisterCheckedPhysicsFunction(lua_State* L, const ScriptFunction& function) {
    lua_pushlightuserdata(L, reinterpret_cast<void*>(function.function));
    lua_pushstring(L, function.name);
    lua_pushcclosure(L, CheckedCall, 2);
    lua_setglobal(L, function.name);
}

bool IsCheckedPhysicsFunction(lua_State* L, int index) { return lua_tocfunction(L, index) == CheckedCall; }

float PhysicsNumber(lua_State* L, int index, double def, double limit) {
    // A default is the function's own, whatever its size.
    if (lua_isnoneornil(L, index)) return static_cast<float>(def);
    const double value = luaL_checknumber(L, index);
    if (std::isnan(value)) return static_cast<float>(def);
    if (std::fabs(value) <= limit) return static_cast<float>(value);
    const double clamped = std::clamp(value, -limit, limit);
    LogPrint("%s: argument %d (%g) clamped to %g", g_call ? g_call : "physics", index, value, clamped);
    return static_cast<float>(clamped);
}

Vector3D PhysicsLengths(lua_State* L, int first) {
    return Vector3D(PhysicsLength(L, first, 0), PhysicsLength(L, first + 1, 0), PhysicsLength(L, first + 2, 0));
}

Vector3D PhysicsAmounts(lua_State* L, int first) {
    return Vector3D(PhysicsAmount(L, first, 0), PhysicsAmount(L, first + 1, 0), PhysicsAmount(L, first + 2, 0));
}

}  // namespace vyxLib
