// What the script API needs of the environment effects' objects.
#pragma once

struct lua_State;
class CParticleSource;

namespace vyxLib {

// The argument as a particle source: null when it is missing or names no live particle source.
CParticleSource* LuaToParticleSource(lua_State* L, int index);

}  // namespace vyxLib
