/*
 * Walks the global table with lua_next and keeps each string-named function's address; the name
 * set drops those addresses.
 */
#include "support/LuaGlobals.h"

extern "C" {
#include <lua.h>
}

namespace testsupport {

std::map<std::string, const void*> GlobalFunctions(lua_State* L) {
    std::map<std::string, const void*> functions;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX)) {
        // Only string keys reach lua_tostring, since it would turn a number key into a string in
        // place and break lua_next.
        if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TFUNCTION)
            functions[lua_tostring(L, -2)] = lua_topointer(L, -1);
        lua_pop(L, 1);
    }
    return functions;
}

std::set<std::string> GlobalFunctionNames(lua_State* L) {
    std::set<std::string> names;
    for (const auto& [name, function] : GlobalFunctions(L)) names.insert(name);
    return names;
}

}  // namespace testsupport
