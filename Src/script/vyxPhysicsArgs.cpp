/*
 * Guards and readers for the physics script functions. RegisterCheckedPhysicsFunction installs
 * each one as a closure over CheckedCall. CheckedCall refuses the call when any numeric argument
 * is infinite or NaN, and otherwise runs the function inside a script path scope. While the
 * function runs, g_call holds its name so the readers can name it in log lines. The readers keep
 * numbers within fixed limits, log every clamp, and fall back to defaults for missing or NaN
 * values.
 */
#include "script/vyxPhysicsArgs.h"

#include <algorithm>
#include <cmath>

#include "engine/vyxLog.h"
#include "platform/system/vyxPathScope.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace vyxLib {

namespace {

// The physics function running behind the guard, for the readers' log lines.
const char* g_call = nullptr;

// Outside any checked call, log lines name "physics".
const char* Call() { return g_call ? g_call : "physics"; }

float Clamped(int index, double value, double clamped) {
    LogPrint("%s: argument %d (%g) clamped to %g", Call(), index, value, clamped);
    return static_cast<float>(clamped);
}

int CheckedCall(lua_State* L) {
    // Upvalue 1 is the wrapped function's pointer and upvalue 2 its name, both set by
    // RegisterCheckedPhysicsFunction.
    const auto function = reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1)));
    const char* name = lua_tostring(L, lua_upvalueindex(2));
    if (!AllArgumentsFinite(L, name)) return 0;
    // Like every engine function, in its own path scope.
    const auto scope = vyxPlatform::CPathScope::Script(name);
    // The previous name is kept and put back on return, so a checked call made inside another
    // leaves the outer name in place.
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

bool AllArgumentsFinite(lua_State* L, const char* name, int first) {
    const int count = lua_gettop(L);
    for (int i = first; i <= count; ++i) {
        const int type = lua_type(L, i);
        // Only numbers, and strings Lua reads as numbers, are checked; tables, nil and other types
        // pass.
        if (type != LUA_TNUMBER && !(type == LUA_TSTRING && lua_isnumber(L, i))) continue;
        if (std::isfinite(lua_tonumber(L, i))) continue;
        LogPrint("%s: argument %d is not a finite number, the call is refused", name, i);
        return false;
    }
    return true;
}

void RegisterCheckedPhysicsFunction(lua_State* L, const ScriptFunction& function) {
    lua_pushlightuserdata(L, reinterpret_cast<void*>(function.function));
    lua_pushstring(L, function.name);
    // The closure becomes the global of that name, replacing any earlier value.
    lua_pushcclosure(L, CheckedCall, 2);
    lua_setglobal(L, function.name);
}

// True for any function registered through RegisterCheckedPhysicsFunction, since all of them share
// CheckedCall.
bool IsCheckedPhysicsFunction(lua_State* L, int index) { return lua_tocfunction(L, index) == CheckedCall; }

float PhysicsNumber(lua_State* L, int index, double def, double limit) {
    // A default is the function's own, whatever its size.
    if (lua_isnoneornil(L, index)) return static_cast<float>(def);
    const double value = luaL_checknumber(L, index);
    // NaN falls back to the default. A value past the limit is clamped and logged: with a limit of
    // 100, -250 gives -100.
    if (std::isnan(value)) return static_cast<float>(def);
    if (std::fabs(value) <= limit) return static_cast<float>(value);
    return Clamped(index, value, std::clamp(value, -limit, limit));
}

bool PhysicsMass(lua_State* L, int index, double def, double least, float& out) {
    // Judged before it becomes a float, which would make 1e-50 a static 0.
    const double value = lua_isnoneornil(L, index) ? def : luaL_checknumber(L, index);
    // A negative mass refuses the whole call, not just the argument.
    if (value < 0) {
        LogPrint("%s: argument %d (%g) is below 0, the call is refused", Call(), index, value);
        return false;
    }
    // A positive value below `least` is raised to `least` and logged, so 1e-50 becomes `least`.
    // Zero and larger values go through PhysicsNumber and its amount limit.
    out = value > 0 && value < least ? Clamped(index, value, least) : PhysicsNumber(L, index, def, kMaxPhysicsAmount);
    return true;
}

float PhysicsNonNegative(lua_State* L, int index, double def) {
    const double value = lua_isnoneornil(L, index) ? def : luaL_checknumber(L, index);
    // A negative value becomes 0 with a log line; other values go through PhysicsNumber.
    return value < 0 ? Clamped(index, value, 0) : PhysicsNumber(L, index, def, kMaxPhysicsAmount);
}

float PhysicsSize(float metres) {
    const float limit = static_cast<float>(kMaxPhysicsLength * 0.01);
    // The test is written as not-greater, so a NaN size passes through unchanged, as do negative
    // sizes.
    if (!(metres > limit)) return metres;
    LogPrint("%s: size %g m clamped to %g m", Call(), metres, limit);
    return limit;
}

Vector3D PhysicsSizes(const Vector3D& metres) {
    return Vector3D(PhysicsSize(metres.x), PhysicsSize(metres.y), PhysicsSize(metres.z));
}

Vector3D PhysicsLengths(lua_State* L, int first) {
    // Reads three consecutive arguments from `first`, each 0 when missing.
    return Vector3D(PhysicsLength(L, first, 0), PhysicsLength(L, first + 1, 0), PhysicsLength(L, first + 2, 0));
}

Vector3D PhysicsAmounts(lua_State* L, int first) {
    return Vector3D(PhysicsAmount(L, first, 0), PhysicsAmount(L, first + 1, 0), PhysicsAmount(L, first + 2, 0));
}

Vector3D PhysicsSpeeds(lua_State* L, int first) {
    return Vector3D(PhysicsNumber(L, first, 0, kMaxPhysicsSpeed), PhysicsNumber(L, first + 1, 0, kMaxPhysicsSpeed),
                    PhysicsNumber(L, first + 2, 0, kMaxPhysicsSpeed));
}

}  // namespace vyxLib
