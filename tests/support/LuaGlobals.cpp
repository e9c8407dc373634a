#include "support/LuaGlobals.h"

extern "C" {
#include <lua.h>
}

namespace testsupport {

std::set<std::string> GlobalFunctionNames(lua_State* L) {
    std::set<std::string> names;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TFUNCTION) names.insert(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    return names;
}

}  // namespace testsupport
