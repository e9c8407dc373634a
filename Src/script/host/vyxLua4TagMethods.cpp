/*
 * Emulates Lua 4.0 tags and tag methods with Lua 5.1 metatables. Methods are kept in a registry
 * table keyed by tag and then by event name; each newtag gets its own metatable holding its number
 * in __tag4, and settag attaches that metatable. Each time a method is stored, Sync switches the
 * matching metamethod of the tag's metatable on or off, pointing it at a shared dispatcher that
 * finds the method by the operand's tag and calls it with 4.0's arguments. Global events go
 * through the globals table's metatable, which gets either nil-only dispatchers or, once another
 * tag needs them, dispatchers over a held copy of all globals. Open must run before the rest,
 * since everything reads the registry tables it creates.
 */
#include "script/host/vyxLua4TagMethods.h"

#include <cmath>
#include <cstring>
#include <lua.hpp>

#include "script/host/vyxLua4Compat.h"
#include "script/host/vyxLuaFinalizers.h"

namespace {

constexpr const char* kMethodsKey = "lua4.tagmethods";  // tag -> { event -> method }
constexpr const char* kMetaKey = "lua4.tagmeta";        // tag made by newtag -> its metatable
constexpr const char* kDispatchKey = "lua4.dispatch";   // metamethod name -> shared dispatcher
// Registry number of the highest tag given out; it starts at TagFunction (5), so the first newtag
// returns 6.
constexpr const char* kLastTagKey = "lua4.lasttag";
constexpr const char* kTagField = "__tag4";  // in a tag's metatable: the tag
constexpr const char* kGetGlobal = "getglobal";  // dispatchers of the globals' metatable
constexpr const char* kSetGlobal = "setglobal";
constexpr const char* kGetHeldGlobal = "getheldglobal";
constexpr const char* kSetHeldGlobal = "setheldglobal";
constexpr const char* kGlobalValuesKey = "lua4.globalvalues";  // where the globals are held apart

// The tags of the basic types, numbered as 4.0 numbered its types; newtag counts on from there.
enum ETag { TagUserdata = 0, TagNil = 1, TagNumber = 2, TagString = 3, TagTable = 4, TagFunction = 5, TagNone = -1 };

// How D_operator calls a method: ArgsBinary as (a, b), ArgsBinaryEvent as (a, b, event), ArgsUnary
// as (a, nil, event).
enum EArgs { ArgsBinary, ArgsBinaryEvent, ArgsUnary };

struct SEvent {
    const char* name;
    const char* metamethod;  // null: not a metamethod (the global events)
    const char* failure;     // the error when no method is found, for operators
    EArgs args;
};

// "gettable" and "index" share __index, and D_index tries gettable first. Only entries with a
// metamethod get a dispatcher in Open; the two global events go through the globals table instead.
const SEvent kEvents[] = {
    {"gettable", "__index", nullptr, ArgsBinary},
    {"index", "__index", nullptr, ArgsBinary},
    {"settable", "__newindex", nullptr, ArgsBinary},
    {"getglobal", nullptr, nullptr, ArgsBinary},
    {"setglobal", nullptr, nullptr, ArgsBinary},
    {"add", "__add", "unexpected type at arithmetic operation", ArgsBinaryEvent},
    {"sub", "__sub", "unexpected type at arithmetic operation", ArgsBinaryEvent},
    {"mul", "__mul", "unexpected type at arithmetic operation", ArgsBinaryEvent},
    {"div", "__div", "unexpected type at arithmetic operation", ArgsBinaryEvent},
    {"pow", "__pow", "unexpected type at arithmetic operation", ArgsBinaryEvent},
    {"unm", "__unm", "unexpected type at arithmetic operation", ArgsUnary},
    {"lt", "__lt", "unexpected type at comparison", ArgsBinaryEvent},
    {"concat", "__concat", "unexpected type for concatenation", ArgsBinary},
    {"function", "__call", nullptr, ArgsBinary},
    {"gc", "__gc", nullptr, ArgsBinary},
};

// Linear search that gives null for unknown names; D_operator relies on its upvalue always naming
// an entry.
const SEvent* FindEvent(const char* name) {
    for (const SEvent& e : kEvents)
        if (std::strcmp(e.name, name) == 0) return &e;
    return nullptr;
}

// Tables and userdata take the number in their metatable's __tag4, else their basic tag; a table
// after settag(t, 7) gives 7, and a userdata whose metatable lacks __tag4 gives 0. Other types
// always give their fixed tag.
int TagOf(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TNIL: return TagNil;
        case LUA_TNUMBER: return TagNumber;
        case LUA_TSTRING: return TagString;
        case LUA_TFUNCTION: return TagFunction;
        case LUA_TLIGHTUSERDATA: return TagUserdata;
        case LUA_TTABLE:
        case LUA_TUSERDATA: {
            const int basic = lua_type(L, index) == LUA_TTABLE ? TagTable : TagUserdata;
            if (!lua_getmetatable(L, index)) return basic;
            lua_getfield(L, -1, kTagField);
            const int tag = lua_type(L, -1) == LUA_TNUMBER ? static_cast<int>(lua_tonumber(L, -1)) : basic;
            lua_pop(L, 2);
            return tag;
        }
        default: return TagNone;  // booleans and threads came after 4.0
    }
}

int LastTag(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, kLastTagKey);
    const int last = static_cast<int>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return last;
}

// Accepts whole numbers from 0 to the last tag given out: with last tag 8, the values 2.5, -1 and
// 9 all raise.
int CheckTag(lua_State* L, int arg) {
    const double value = luaL_checknumber(L, arg);
    if (value != std::floor(value) || value < 0 || value > LastTag(L)) luaL_argerror(L, arg, "invalid tag");
    return static_cast<int>(value);
}

const SEvent& CheckEvent(lua_State* L, int arg) {
    const SEvent* event = FindEvent(luaL_checkstring(L, arg));
    if (!event) luaL_argerror(L, arg, "invalid event name");
    return *event;
}

// Pushes the method of `tag` for `event`, or nil.
void PushMethod(lua_State* L, int tag, const char* event) {
    lua_getfield(L, LUA_REGISTRYINDEX, kMethodsKey);
    lua_rawgeti(L, -1, tag);
    lua_remove(L, -2);
    if (lua_istable(L, -1)) lua_getfield(L, -1, event);
    else lua_pushnil(L);
    lua_remove(L, -2);
}

// Pushes the method of the first operand's tag, else of the second's (4.0's lookup for operators).
void PushOperandsMethod(lua_State* L, const char* event) {
    PushMethod(L, TagOf(L, 1), event);
    if (!lua_isnil(L, -1)) return;
    lua_pop(L, 1);
    PushMethod(L, TagOf(L, 2), event);
}

// Serves only as a function value through which PushTypeMetatable reaches the metatable shared by
// all functions.
int NoResults(lua_State*) { return 0; }

// Pushes a basic type's metatable, made on first use; nothing (returns false) for the tags of all
// tables and all userdata, which have no such metatable.
bool PushTypeMetatable(lua_State* L, int tag) {
    switch (tag) {
        case TagNil: lua_pushnil(L); break;
        case TagNumber: lua_pushnumber(L, 0); break;
        case TagString: lua_pushliteral(L, ""); break;
        case TagFunction: lua_pushcfunction(L, NoResults); break;
        default: return false;
    }
    if (!lua_getmetatable(L, -1)) {
        lua_newtable(L);
        lua_pushvalue(L, -1);
        // At -3 is the sample value, below the new table and its copy.
        lua_setmetatable(L, -3);
    }
    lua_remove(L, -2);
    return true;
}

// For tags from newtag this is the metatable stored at kMetaKey[tag].
bool PushMetatable(lua_State* L, int tag) {
    if (tag <= TagFunction) return PushTypeMetatable(L, tag);
    lua_getfield(L, LUA_REGISTRYINDEX, kMetaKey);
    lua_rawgeti(L, -1, tag);
    lua_remove(L, -2);
    return true;
}

bool HasMethod(lua_State* L, int tag, const char* event) {
    PushMethod(L, tag, event);
    const bool has = !lua_isnil(L, -1);
    lua_pop(L, 1);
    return has;
}

void PushGlobalsMetatable(lua_State* L) {
    if (lua_getmetatable(L, LUA_GLOBALSINDEX)) return;
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setmetatable(L, LUA_GLOBALSINDEX);
}

// Sets field `metamethod` of the metatable on top to the shared dispatcher `dispatcher` when `on`,
// else clears it.
void SetDispatcher(lua_State* L, const char* dispatcher, const char* metamethod, bool on) {
    if (on) {
        lua_getfield(L, LUA_REGISTRYINDEX, kDispatchKey);
        lua_getfield(L, -1, dispatcher);
        lua_remove(L, -2);
    } else {
        lua_pushnil(L);
    }
    lua_setfield(L, -2, metamethod);
}

// 5.1 calls the globals' metamethods only for names the table does not hold: to see every read
// and write, the values move to a table of their own and the globals table stays empty.
void HoldGlobalsApart(lua_State* L) {
    lua_newtable(L);
    const int held = lua_gettop(L);
    CLua4Compat::CopyFields(L, LUA_GLOBALSINDEX, held);
    lua_pushnil(L);
    while (lua_next(L, held)) {
        // Drops the value and keeps the key for lua_next; the copy of the key is then cleared in
        // the globals table.
        lua_pop(L, 1);
        lua_pushvalue(L, -1);
        lua_pushnil(L);
        lua_rawset(L, LUA_GLOBALSINDEX);
    }
    lua_setfield(L, LUA_REGISTRYINDEX, kGlobalValuesKey);
    PushGlobalsMetatable(L);
    SetDispatcher(L, kGetHeldGlobal, "__index", true);
    SetDispatcher(L, kSetHeldGlobal, "__newindex", true);
    lua_pop(L, 1);
}

// Makes the metamethods of `tag` match its methods for `event`.
void Sync(lua_State* L, int tag, const SEvent& event) {
    if (!event.metamethod) {
        const bool on = HasMethod(L, tag, event.name);
        if (CLua4TagMethods::GlobalsHeldApart(L)) return;  // the held globals' dispatchers see every tag
        if (tag != TagNil) {
            if (on) HoldGlobalsApart(L);
            return;
        }
        const bool get = std::strcmp(event.name, "getglobal") == 0;
        PushGlobalsMetatable(L);
        SetDispatcher(L, get ? kGetGlobal : kSetGlobal, get ? "__index" : "__newindex", on);
        lua_pop(L, 1);
        return;
    }
    const bool indexing = std::strcmp(event.metamethod, "__index") == 0 || std::strcmp(event.metamethod, "__newindex") == 0;
    // The string metatable's __index serves the string library's methods, so it is left as it is.
    if (tag == TagString && indexing) return;  // strings keep their methods
    // Tables and userdata with their basic tags have no shared metatable, so nothing is switched
    // for them.
    if (!PushMetatable(L, tag)) return;
    if (lua_istable(L, -1)) {
        bool on = HasMethod(L, tag, event.name);
        // __index stays on while either gettable or index has a method: removing index while
        // gettable remains keeps the dispatcher.
        if (std::strcmp(event.metamethod, "__index") == 0) on = HasMethod(L, tag, "gettable") || HasMethod(L, tag, "index");
        SetDispatcher(L, event.metamethod, event.metamethod, on);
    }
    lua_pop(L, 1);
}

// ---- dispatchers: each calls the 4.0 method found by tag ----

int CallMethod(lua_State* L, int nargs, int nresults) {
    lua_call(L, nargs, nresults);
    return nresults == LUA_MULTRET ? lua_gettop(L) : nresults;
}

// Runs as __index(t, k); when neither method exists, the nil that PushMethod pushed is returned,
// so the lookup gives nil.
int D_index(lua_State* L) {
    const int tag = TagOf(L, 1);
    PushMethod(L, tag, "gettable");
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        PushMethod(L, tag, "index");
        if (lua_isnil(L, -1)) return 1;
    }
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    return CallMethod(L, 2, 1);
}

int D_newindex(lua_State* L) {
    PushMethod(L, TagOf(L, 1), "settable");
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        // Without a settable method the value is stored raw; an operand that is not a table raises
        // a type error.
        luaL_checktype(L, 1, LUA_TTABLE);
        lua_rawset(L, 1);
        return 0;
    }
    // The method goes below (t, k, v) and is called as method(t, k, v).
    lua_insert(L, 1);
    return CallMethod(L, 3, 0);
}

// Operators: the event is upvalue 1.
int D_operator(lua_State* L) {
    const char* name = lua_tostring(L, lua_upvalueindex(1));
    const SEvent& event = *FindEvent(name);
    // Pads to two operands or drops extras. -x calls method(x, nil, "unm"), a + b calls method(a,
    // b, "add"), and a .. b calls method(a, b).
    lua_settop(L, 2);
    if (event.args == ArgsUnary) {
        lua_pushnil(L);
        lua_replace(L, 2);
    }
    PushOperandsMethod(L, name);
    if (lua_isnil(L, -1)) return luaL_error(L, "%s", event.failure);
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    if (event.args == ArgsBinary) return CallMethod(L, 2, 1);
    lua_pushstring(L, name);
    return CallMethod(L, 3, 1);
}

// The called value comes first, before the call's own arguments, and all results are returned.
int D_call(lua_State* L) {
    PushMethod(L, TagOf(L, 1), "function");
    if (lua_isnil(L, -1)) return luaL_error(L, "attempt to call a %s value", luaL_typename(L, 1));
    lua_insert(L, 1);
    return CallMethod(L, lua_gettop(L) - 1, LUA_MULTRET);
}

// A finalizer's error must not leave it: it would surface at whatever allocation ran the collector.
int D_gc(lua_State* L) {
    PushMethod(L, TagOf(L, 1), "gc");
    if (lua_isnil(L, -1)) return 0;
    lua_pushvalue(L, 1);
    CLuaFinalizers::Call(L, 1);
    return 0;
}

// A global that is nil: getglobal(name, nil) and setglobal(name, nil, value) of tag(nil).
int D_getglobal(lua_State* L) {
    // Reached only for names missing from the globals table, whose arguments are (table, name);
    // with no method, the nil pushed is the result.
    PushMethod(L, TagNil, "getglobal");
    if (lua_isnil(L, -1)) return 1;
    lua_pushvalue(L, 2);
    lua_pushnil(L);
    return CallMethod(L, 2, 1);
}

int D_setglobal(lua_State* L) {
    PushMethod(L, TagNil, "setglobal");
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        // With the nil popped, the key and value at 2 and 3 are stored raw in the table at 1.
        lua_rawset(L, 1);
        return 0;
    }
    lua_pushvalue(L, 2);
    lua_pushnil(L);
    lua_pushvalue(L, 3);
    return CallMethod(L, 3, 0);
}

// Globals held apart: getglobal(name, value) and setglobal(name, old, new) of the value's tag.
int D_getheldglobal(lua_State* L) {
    CLua4TagMethods::PushGlobalValues(L);
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    PushMethod(L, TagOf(L, -1), "getglobal");
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return 1;
    }
    lua_pushvalue(L, 2);
    // Index -3 is the held value fetched above, so the call is method(name, value); with no
    // method, that value is returned.
    lua_pushvalue(L, -3);
    return CallMethod(L, 2, 1);
}

int D_setheldglobal(lua_State* L) {
    CLua4TagMethods::PushGlobalValues(L);
    const int held = lua_gettop(L);
    lua_pushvalue(L, 2);
    lua_rawget(L, held);
    PushMethod(L, TagOf(L, -1), "setglobal");
    // With no method, the new value is stored raw in the held table; with a method, storing is
    // left to the method.
    if (lua_isnil(L, -1)) {
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_rawset(L, held);
        return 0;
    }
    lua_pushvalue(L, 2);
    // Index -3 is the old value, so the call is method(name, old, new).
    lua_pushvalue(L, -3);
    lua_pushvalue(L, 3);
    return CallMethod(L, 3, 0);
}

// ---- the library ----

int L4_rawgetglobal(lua_State* L) {
    luaL_checkstring(L, 1);
    CLua4TagMethods::PushGlobalValues(L);
    lua_pushvalue(L, 1);
    lua_rawget(L, -2);
    return 1;
}

int L4_rawsetglobal(lua_State* L) {
    luaL_checkstring(L, 1);
    luaL_checkany(L, 2);
    CLua4TagMethods::PushGlobalValues(L);
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_rawset(L, -3);
    return 0;
}


// The first call returns 6. The tag's method table is created later, by StoreMethod.
int L4_newtag(lua_State* L) {
    const int tag = LastTag(L) + 1;
    lua_pushnumber(L, tag);
    lua_setfield(L, LUA_REGISTRYINDEX, kLastTagKey);
    lua_getfield(L, LUA_REGISTRYINDEX, kMetaKey);
    lua_newtable(L);
    lua_pushnumber(L, tag);
    lua_setfield(L, -2, kTagField);
    lua_rawseti(L, -2, tag);
    lua_pop(L, 1);
    lua_pushnumber(L, tag);
    return 1;
}

// tag(1) gives 2, tag("") gives 3, and tag(true) gives -1.
int L4_tag(lua_State* L) {
    luaL_checkany(L, 1);
    lua_pushnumber(L, TagOf(L, 1));
    return 1;
}

// settag(t, tag): t now has the tag (its basic tag takes a tag away); t is returned.
int L4_settag(lua_State* L) {
    const int tag = CheckTag(L, 2);
    const int type = lua_type(L, 1);
    if (type != LUA_TTABLE && type != LUA_TUSERDATA)
        return luaL_error(L, "cannot change the tag of a %s", luaL_typename(L, 1));
    const int basic = type == LUA_TTABLE ? TagTable : TagUserdata;
    // Another type's basic tag is refused, so settag({}, 2) raises, while settag({}, 4) removes
    // the metatable.
    if (tag <= TagFunction && tag != basic) return luaL_argerror(L, 2, "invalid tag");
    // a userdata of the engine keeps the metatable that makes it what it is
    if (type == LUA_TUSERDATA && lua_getmetatable(L, 1)) {
        lua_getfield(L, -1, kTagField);
        const bool tagged = !lua_isnil(L, -1);
        lua_pop(L, 2);
        if (!tagged) return luaL_error(L, "cannot change the tag of this userdata");
    }
    lua_settop(L, 1);
    // The basic tag clears the metatable; any other tag attaches the one newtag made, replacing
    // whatever metatable a table had.
    if (tag == basic) lua_pushnil(L);
    else PushMetatable(L, tag);
    lua_setmetatable(L, 1);
    return 1;
}

// Returns nil when the tag has no method for the event.
int L4_gettagmethod(lua_State* L) {
    const int tag = CheckTag(L, 1);
    PushMethod(L, tag, CheckEvent(L, 2).name);
    return 1;
}

// `method` is a stack index, and a nil there erases the entry. The tag's table is created on first
// use, the stack is left as it was, and Sync then brings the metatables in line.
void StoreMethod(lua_State* L, int tag, const SEvent& event, int method) {
    lua_getfield(L, LUA_REGISTRYINDEX, kMethodsKey);
    lua_rawgeti(L, -1, tag);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_rawseti(L, -3, tag);
    }
    lua_pushvalue(L, method);
    lua_setfield(L, -2, event.name);
    lua_pop(L, 2);
    Sync(L, tag, event);
}

// settagmethod(tag, event, method or nil): the old method back.
int L4_settagmethod(lua_State* L) {
    const int tag = CheckTag(L, 1);
    const SEvent& event = CheckEvent(L, 2);
    if (!lua_isnil(L, 3) && !lua_isfunction(L, 3)) return luaL_argerror(L, 3, "function or nil expected");
    // Puts the method at 3 even when it is omitted, so the old method pushed next is the single
    // result.
    lua_settop(L, 3);
    PushMethod(L, tag, event.name);
    StoreMethod(L, tag, event, 3);
    return 1;
}

// Copies every event, including nil ones, so methods of `to` that `from` lacks are removed; `to`
// is returned.
int L4_copytagmethods(lua_State* L) {
    const int to = CheckTag(L, 1);
    const int from = CheckTag(L, 2);
    for (const SEvent& event : kEvents) {
        PushMethod(L, from, event.name);
        StoreMethod(L, to, event, lua_gettop(L));
        lua_pop(L, 1);
    }
    lua_pushnumber(L, to);
    return 1;
}

void AliasGlobal(lua_State* L, const char* name, const char* existing) {
    lua_getglobal(L, existing);
    lua_setglobal(L, name);
}

}  // namespace

void CLua4TagMethods::Open(lua_State* L) {
    // Tag method storage, per-tag metatables and the tag counter must exist before any library
    // call.
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kMethodsKey);
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kMetaKey);
    lua_pushnumber(L, TagFunction);
    lua_setfield(L, LUA_REGISTRYINDEX, kLastTagKey);

    // One dispatcher per metamethod name: gettable and index both store D_index under __index.
    // Each operator gets a closure with its event name as upvalue.
    lua_newtable(L);
    for (const SEvent& event : kEvents) {
        if (!event.metamethod) continue;
        if (std::strcmp(event.metamethod, "__index") == 0) lua_pushcfunction(L, D_index);
        else if (std::strcmp(event.metamethod, "__newindex") == 0) lua_pushcfunction(L, D_newindex);
        else if (std::strcmp(event.metamethod, "__call") == 0) lua_pushcfunction(L, D_call);
        else if (std::strcmp(event.metamethod, "__gc") == 0) lua_pushcfunction(L, D_gc);
        else {
            lua_pushstring(L, event.name);
            lua_pushcclosure(L, D_operator, 1);
        }
        lua_setfield(L, -2, event.metamethod);
    }
    lua_pushcfunction(L, D_getglobal);
    lua_setfield(L, -2, kGetGlobal);
    lua_pushcfunction(L, D_setglobal);
    lua_setfield(L, -2, kSetGlobal);
    lua_pushcfunction(L, D_getheldglobal);
    lua_setfield(L, -2, kGetHeldGlobal);
    lua_pushcfunction(L, D_setheldglobal);
    lua_setfield(L, -2, kSetHeldGlobal);
    lua_setfield(L, LUA_REGISTRYINDEX, kDispatchKey);

    static const luaL_Reg kFunctions[] = {
        {"newtag", L4_newtag},           {"tag", L4_tag},
        {"settag", L4_settag},           {"gettagmethod", L4_gettagmethod},
        {"settagmethod", L4_settagmethod}, {"copytagmethods", L4_copytagmethods},
        {"rawgetglobal", L4_rawgetglobal}, {"rawsetglobal", L4_rawsetglobal},
        {nullptr, nullptr},
    };
    CLua4Compat::RegisterGlobals(L, kFunctions);
    // 4.0's names for rawget and rawset.
    AliasGlobal(L, "rawgettable", "rawget");
    AliasGlobal(L, "rawsettable", "rawset");
}

// Always pushes a table for raw access: the held values when the globals are held apart, else the
// globals table itself.
void CLua4TagMethods::PushGlobalValues(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, kGlobalValuesKey);
    if (!lua_isnil(L, -1)) return;
    lua_pop(L, 1);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
}

bool CLua4TagMethods::GlobalsHeldApart(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, kGlobalValuesKey);
    const bool held = !lua_isnil(L, -1);
    lua_pop(L, 1);
    return held;
}

// Records the table at `index` as the held globals, copying nothing and installing no dispatchers.
void CLua4TagMethods::HoldGlobalsIn(lua_State* L, int index) {
    lua_pushvalue(L, index);
    lua_setfield(L, LUA_REGISTRYINDEX, kGlobalValuesKey);
}

// Compares a function against all nine dispatchers; every operator closure matches D_operator,
// since they share one C function.
bool CLua4TagMethods::IsDispatcher(int (*function)(lua_State*)) {
    static const lua_CFunction kDispatchers[] = {D_index,    D_newindex,  D_operator,     D_call,          D_gc,
                                                 D_getglobal, D_setglobal, D_getheldglobal, D_setheldglobal};
    for (lua_CFunction dispatcher : kDispatchers)
        if (function == dispatcher) return true;
    return false;
}
