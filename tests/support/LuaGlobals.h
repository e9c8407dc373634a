// The functions a Lua state holds as globals: what a script can call.
#pragma once

#include <map>
#include <set>
#include <string>

struct lua_State;

namespace testsupport {

// Each global function's name with the function's identity, so a replaced function shows too.
std::map<std::string, const void*> GlobalFunctions(lua_State* L);
std::set<std::string> GlobalFunctionNames(lua_State* L);

}  // namespace testsupport
