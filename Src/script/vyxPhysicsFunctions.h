// The physics table: the 58 global functions that the first include("newton.dll") registers.
#pragma once

#include <vector>

#include "script/vyxScriptFunctions.h"

struct lua_State;

namespace vyxLib {

// Bodies, joints, rays and the level's collision (the table's first 39 entries).
const std::vector<ScriptFunction>& BodyScriptFunctions();
// Skeletons and AI agents (the rest).
const std::vector<ScriptFunction>& SkeletonScriptFunctions();
// Registers the whole table into the state unless it is there already.
void RegisterPhysicsScriptFunctions(lua_State* L);

}  // namespace vyxLib
