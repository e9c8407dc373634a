// What the script functions that insert an object into the current level share.
#pragma once

#include <memory>

#include "engine/vyxEngineObject.h"

struct lua_State;
class CEngine;
class CLevel;

namespace vyxLib {

// The current level; without one the line "Can't insert <what> in NULL level" is logged and 0
// pushed for the script.
CLevel* LevelToInsertIn(lua_State* L, CEngine* engine, const char* what);
// The object into the level at once (CEngine::InsertObject); its handle pushed.
int AddToLevel(lua_State* L, CEngine* engine, CLevel* level, std::unique_ptr<CEngineObject> object);

}  // namespace vyxLib
