/*
 * Helpers for script functions that put an object into the current level. One finds that level, or
 * tells the script it has none. The other hands the object to the engine and pushes its handle.
 */
#include "script/vyxLevelInsert.h"

#include "engine/vyxLevel.h"
#include "engine/vyxLog.h"
#include "engine/vyxScene.h"

extern "C" {
#include <lua.h>
}

namespace vyxLib {

CLevel* LevelToInsertIn(lua_State* L, CEngine* engine, const char* what) {
    CLevel* level = engine->GetLevel();
    if (!level) {
        LogPrint("Can't insert %s in NULL level", what);
        lua_pushnumber(L, 0);
    }
    return level;
}

int AddToLevel(lua_State* L, CEngine* engine, CLevel* level, std::unique_ptr<CEngineObject> object) {
    CEngineObject* added = engine->InsertObject(std::move(object), level);
    lua_pushnumber(L, static_cast<lua_Number>(ObjectToLua(added)));
    return 1;
}

}  // namespace vyxLib
