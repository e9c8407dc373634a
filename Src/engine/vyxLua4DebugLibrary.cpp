#include "engine/vyxLua4DebugLibrary.h"

#include <cstring>
#include <string>
#include <lua.hpp>

#include "engine/vyxLua4Compat.h"
#include "engine/vyxLua4Translator.h"

namespace {

constexpr const char* kCallHookKey = "lua4.callhook";
constexpr const char* kLineHookKey = "lua4.linehook";
constexpr const char* kReturnLineKey = "lua4.returnline";

void SetField(lua_State* L, const char* key, const char* value) {
    if (!value) return;  // 4.0 left unknown fields out
    lua_pushstring(L, value);
    lua_setfield(L, -2, key);
}

void SetField(lua_State* L, const char* key, int value) {
    lua_pushnumber(L, value);
    lua_setfield(L, -2, key);
}

// getinfo(function or level [, what]): a table of what was asked ("flnSu" by default), or nil for
// a level beyond the stack.
int L4_getinfo(lua_State* L) {
    const char* options = luaL_optstring(L, 2, "flnSu");
    if (options[std::strspn(options, "flnSu")] != '\0') return luaL_argerror(L, 2, "invalid option");
    lua_Debug ar;
    std::string what = options;
    if (lua_type(L, 1) == LUA_TNUMBER) {
        if (!lua_getstack(L, static_cast<int>(lua_tonumber(L, 1)), &ar)) {
            lua_pushnil(L);
            return 1;
        }
    } else if (lua_isfunction(L, 1)) {
        lua_pushvalue(L, 1);
        what = ">" + what;
    } else {
        return luaL_argerror(L, 1, "function or level expected");
    }
    if (!lua_getinfo(L, what.c_str(), &ar)) return luaL_argerror(L, 2, "invalid option");
    lua_newtable(L);  // the function 'f' pushed, if asked, is just below
    for (const char* o = options; *o; ++o) {
        switch (*o) {
            case 'S':
                SetField(L, "source", ar.source);
                SetField(L, "short_src", ar.short_src);
                SetField(L, "linedefined", ar.linedefined);
                SetField(L, "what", ar.what);
                break;
            case 'l': SetField(L, "currentline", ar.currentline); break;
            case 'u': SetField(L, "nups", ar.nups); break;
            case 'n':
                SetField(L, "name", ar.name);
                SetField(L, "namewhat", ar.namewhat);
                break;
            case 'f':
                lua_pushvalue(L, -2);
                lua_setfield(L, -2, "func");
                break;
        }
    }
    return 1;
}

// The frame at the level given by argument 1; a level beyond the stack is an error, as in 4.0.
void CheckLevel(lua_State* L, lua_Debug* ar) {
    if (!lua_getstack(L, static_cast<int>(luaL_checknumber(L, 1)), ar)) luaL_argerror(L, 1, "level out of range");
}

// 5.1 also names the frame's scratch slots ("(*temporary)"); 4.0 knew only declared locals.
bool IsScratch(const char* name) { return name[0] == '(' && name[1] == '*'; }

// getlocal(level, index): the name and value of the local, or nil.
int L4_getlocal(lua_State* L) {
    lua_Debug ar;
    CheckLevel(L, &ar);
    const char* name = lua_getlocal(L, &ar, static_cast<int>(luaL_checknumber(L, 2)));
    if (!name || IsScratch(name)) {
        if (name) lua_pop(L, 1);
        lua_pushnil(L);
        return 1;
    }
    lua_pushstring(L, name);
    lua_insert(L, -2);
    return 2;
}

// setlocal(level, index, value): the local's name, or nil when there is no such local.
int L4_setlocal(lua_State* L) {
    lua_Debug ar;
    CheckLevel(L, &ar);
    const int index = static_cast<int>(luaL_checknumber(L, 2));
    luaL_checkany(L, 3);
    const char* name = lua_getlocal(L, &ar, index);
    if (!name || IsScratch(name)) {
        if (name) lua_pop(L, 1);
        lua_pushnil(L);
        return 1;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, 3);
    lua_pushstring(L, lua_setlocal(L, &ar, index));
    return 1;
}

bool HookSet(lua_State* L, const char* key) {
    lua_getfield(L, LUA_REGISTRYINDEX, key);
    const bool set = lua_isfunction(L, -1);
    lua_pop(L, 1);
    return set;
}

// The calls the compatibility layer adds, which 4.0 did not make, so hooks do not see them: the
// function that captures a closure's %upvalues, and the C functions of table loops.
bool IsAddedCall(lua_State* L, lua_Debug* ar) {
    if (const char* name = lua_getlocal(L, ar, 1)) {
        lua_pop(L, 1);
        if (std::strncmp(name, CLua4Translator::kUpvaluePrefix, std::strlen(CLua4Translator::kUpvaluePrefix)) == 0)
            return true;
    }
    if (!lua_getinfo(L, "f", ar)) return false;
    const bool loop = CLua4Compat::IsLoopMachinery(lua_tocfunction(L, -1));
    lua_pop(L, 1);
    return loop;
}

// LuaJIT reports the caller's line again when a Lua function returns to it; 4.0 kept each
// frame's line and did not. The caller's line at a return is noted, and a line event for it next
// is dropped (a loop jumping back on one line still reports it, as no return comes between).
void NoteReturn(lua_State* L, lua_Debug* ar) {
    lua_Debug caller;
    const bool lua = lua_getinfo(L, "S", ar) && std::strcmp(ar->what, "C") != 0;
    if (lua && lua_getstack(L, 1, &caller) && lua_getinfo(L, "l", &caller)) lua_pushnumber(L, caller.currentline);
    else lua_pushnil(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kReturnLineKey);
}

bool RepeatsReturnLine(lua_State* L, int line) {
    lua_getfield(L, LUA_REGISTRYINDEX, kReturnLineKey);
    const bool repeats = lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) == line;
    lua_pop(L, 1);
    lua_pushnil(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kReturnLineKey);
    return repeats;
}

// 4.0's call hook gets "call" or "return", its line hook the line number; the hook runs with
// hooks off, so what it calls is not traced.
void Dispatch(lua_State* L, lua_Debug* ar) {
    const bool line = ar->event == LUA_HOOKLINE;
    if (line && RepeatsReturnLine(L, ar->currentline)) return;
    const bool added = IsAddedCall(L, ar);
    if (!line && ar->event != LUA_HOOKCALL) NoteReturn(L, ar);
    if (added) return;
    lua_getfield(L, LUA_REGISTRYINDEX, line ? kLineHookKey : kCallHookKey);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    if (line) lua_pushnumber(L, ar->currentline);
    else lua_pushstring(L, ar->event == LUA_HOOKCALL ? "call" : "return");  // a tail return too
    lua_call(L, 1, 0);
}

// setcallhook([hook]) / setlinehook([hook]): the new hook (none switches it off); the old one back.
int SetHook(lua_State* L, const char* key) {
    lua_settop(L, 1);
    if (!lua_isnil(L, 1)) luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_getfield(L, LUA_REGISTRYINDEX, key);
    lua_pushvalue(L, 1);
    lua_setfield(L, LUA_REGISTRYINDEX, key);
    // the line hook needs the returns too (NoteReturn)
    const int mask = (HookSet(L, kCallHookKey) ? LUA_MASKCALL | LUA_MASKRET : 0) |
                     (HookSet(L, kLineHookKey) ? LUA_MASKLINE | LUA_MASKRET : 0);
    lua_sethook(L, mask ? Dispatch : nullptr, mask, 0);
    return 1;
}

int L4_setcallhook(lua_State* L) { return SetHook(L, kCallHookKey); }
int L4_setlinehook(lua_State* L) { return SetHook(L, kLineHookKey); }

}  // namespace

void CLua4DebugLibrary::Open(lua_State* L) {
    static const luaL_Reg kFunctions[] = {
        {"getinfo", L4_getinfo},         {"getlocal", L4_getlocal},       {"setlocal", L4_setlocal},
        {"setcallhook", L4_setcallhook}, {"setlinehook", L4_setlinehook}, {nullptr, nullptr},
    };
    CLua4Compat::RegisterGlobals(L, kFunctions);
}
