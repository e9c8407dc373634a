#include "script/host/vyxLuaFinalizers.h"

#include <cstring>
#include <lua.hpp>

#include "engine/vyxLog.h"
#include "script/host/vyxCallNesting.h"
#include "script/host/vyxLua4Compat.h"

namespace {

constexpr const char* kReporterKey = "pelagon.finalizers.reporter";

struct SReporter {
    CLuaFinalizers::Reporter report;
    void* context;
};

int GuardFinalize(lua_State* L);
int SetStandInField(lua_State* L);

// Pushes upvalue `n` of the C closure in field `field` of the table at `index` when that closure runs
// `function`; false (nothing pushed) otherwise. A guard and a stand-in find each other this way,
// through their own fields, so that nothing outside them keeps them alive.
bool PushClosureUpvalue(lua_State* L, int index, const char* field, lua_CFunction function, int n) {
    if (!lua_istable(L, index)) return false;
    lua_pushstring(L, field);
    lua_rawget(L, index < 0 ? index - 1 : index);
    const bool found = lua_tocfunction(L, -1) == function && lua_getupvalue(L, -1, n);
    lua_remove(L, found ? -2 : -1);
    return found;
}

// The table a guard metatable at `index` stands for.
bool PushGuardedTable(lua_State* L, int index) { return PushClosureUpvalue(L, index, "__gc", GuardFinalize, 1); }

// The guard of the newproxy stand-in at `index`.
bool PushStandInGuard(lua_State* L, int index) {
    if (!lua_istable(L, index) || !lua_getmetatable(L, index)) return false;
    const bool found = PushClosureUpvalue(L, -1, "__newindex", SetStandInField, 2);
    lua_remove(L, found ? -2 : -1);
    return found;
}

void ReportFinalizerError(lua_State* L, const char* message) {
    if (!message) message = "(error object is not a string)";
    lua_getfield(L, LUA_REGISTRYINDEX, kReporterKey);
    const auto* reporter = static_cast<const SReporter*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (reporter && reporter->report) {
        reporter->report(reporter->context, message);
    } else {
        vyxLib::LogPrint("Err: Lua function __gc failed: %s", message);
    }
}

// (table, userdata): the table's __gc, read now, called with the userdata.
int CallScriptFinalizer(lua_State* L) {
    lua_getfield(L, 1, "__gc");
    if (lua_isnil(L, -1)) return 0;
    lua_pushvalue(L, 2);
    lua_call(L, 1, 0);
    return 0;
}

// The guard's __gc; upvalue 1 is the table whose __gc the script set.
int GuardFinalize(lua_State* L) {
    lua_pushcfunction(L, CallScriptFinalizer);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    CLuaFinalizers::Call(L, 2);
    return 0;
}

// Pushes a guard metatable for the table at `index`: its fields as they are now, except __gc, which
// the guard looks up in the table at collection. getmetatable gives the table (unless the table
// names another answer in __metatable).
void PushGuard(lua_State* L, int index) {
    index = index < 0 ? lua_gettop(L) + index + 1 : index;
    lua_newtable(L);
    const int guard = lua_gettop(L);
    CLua4Compat::CopyFields(L, index, guard);
    lua_pushvalue(L, index);
    lua_pushcclosure(L, GuardFinalize, 1);
    lua_setfield(L, guard, "__gc");
    lua_getfield(L, guard, "__metatable");
    const bool named = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!named) {
        lua_pushvalue(L, index);
        lua_setfield(L, guard, "__metatable");
    }
}

// The stand-in's __newindex, (stand-in, key, value); upvalues: the stand-in's store, the guard. The
// value is stored and passed on to the guard, except __gc, whose slot the guard keeps.
int SetStandInField(lua_State* L) {
    lua_settop(L, 3);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_rawset(L, lua_upvalueindex(1));
    if (lua_type(L, 2) == LUA_TSTRING) {
        const char* key = lua_tostring(L, 2);
        if (std::strcmp(key, "__gc") == 0) return 0;
        // Cleared, getmetatable answers with the stand-in again, never with the guard.
        if (std::strcmp(key, "__metatable") == 0 && lua_isnil(L, 3)) {
            lua_pushvalue(L, 1);
            lua_replace(L, 3);
        }
    }
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_rawset(L, lua_upvalueindex(2));
    return 0;
}

// Pushes the guard of a new stand-in: an empty table whose reads come from its store and whose
// writes go to the store and the guard.
void PushProxyGuard(lua_State* L) {
    lua_newtable(L);  // the stand-in
    const int standIn = lua_gettop(L);
    PushGuard(L, standIn);
    const int guard = lua_gettop(L);
    lua_newtable(L);  // the stand-in's metatable
    lua_newtable(L);  // its store
    lua_pushvalue(L, -1);
    lua_setfield(L, -3, "__index");
    lua_pushvalue(L, guard);
    lua_pushcclosure(L, SetStandInField, 2);
    lua_setfield(L, -2, "__newindex");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_setmetatable(L, standIn);
    lua_remove(L, standIn);
}

// The guard of a userdata made by newproxy(true), or nothing (false).
bool PushProxyGuardOf(lua_State* L, int index) {
    if (!lua_getmetatable(L, index)) return false;
    bool proxy = false;
    if (PushGuardedTable(L, -1)) {
        if (PushStandInGuard(L, -1)) {
            proxy = lua_rawequal(L, -1, -3) != 0;
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    if (!proxy) lua_pop(L, 1);
    return proxy;
}

// newproxy(false) has no metatable; newproxy(true) a guarded one of its own; newproxy(p) shares p's.
int L_newproxy(lua_State* L) {
    lua_settop(L, 1);
    if (!lua_toboolean(L, 1)) {
        lua_newuserdata(L, 0);
        return 1;
    }
    if (lua_isboolean(L, 1)) {
        PushProxyGuard(L);
    } else if (!PushProxyGuardOf(L, 1)) {
        return luaL_argerror(L, 1, "boolean or proxy expected");
    }
    lua_newuserdata(L, 0);
    lua_insert(L, -2);
    lua_setmetatable(L, -2);
    return 1;
}

// A guard answers with the table the script gave or sees.
int L_debug_getmetatable(lua_State* L) {
    lua_settop(L, 1);
    if (!lua_getmetatable(L, 1)) {
        lua_pushnil(L);
        return 1;
    }
    PushGuardedTable(L, -1);
    return 1;
}

// A userdata is given the guard of the table (a newproxy stand-in keeps its own).
int L_debug_setmetatable(lua_State* L) {
    if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TTABLE);
    lua_settop(L, 2);
    if (lua_type(L, 1) == LUA_TUSERDATA && lua_istable(L, 2)) {
        if (!PushStandInGuard(L, 2)) PushGuard(L, 2);
        lua_replace(L, 2);
    }
    lua_setmetatable(L, 1);
    lua_pushboolean(L, 1);
    return 1;
}

}  // namespace

void CLuaFinalizers::Open(lua_State* L) {
    lua_pushcfunction(L, L_newproxy);
    lua_setglobal(L, "newproxy");
    lua_getglobal(L, "debug");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, L_debug_getmetatable);
        lua_setfield(L, -2, "getmetatable");
        lua_pushcfunction(L, L_debug_setmetatable);
        lua_setfield(L, -2, "setmetatable");
    }
    lua_pop(L, 1);
}

void CLuaFinalizers::SetReporter(lua_State* L, Reporter report, void* context) {
    auto* reporter = static_cast<SReporter*>(lua_newuserdata(L, sizeof(SReporter)));
    *reporter = SReporter{report, context};
    lua_setfield(L, LUA_REGISTRYINDEX, kReporterKey);
}

void CLuaFinalizers::Call(lua_State* L, int nargs) {
    const CCallNesting nesting;
    if (CLua4Compat::ProtectedCall(L, nargs, 0) != 0) {
        ReportFinalizerError(L, lua_tostring(L, -1));
        lua_pop(L, 1);
    }
}
