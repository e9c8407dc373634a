// The names of the functions a Lua state holds as globals: what a script can call.
#pragma once

#include <set>
#include <string>

struct lua_State;

namespace testsupport {

std::set<std::string> GlobalFunctionNames(lua_State* L);

}  // namespace testsupport
