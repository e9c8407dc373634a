// The sound system's script function.
#include "engine/vyxScene.h"
#include "media/sound/vyxSoundSystem.h"
#include "script/host/vyxScriptArgs.h"
#include "script/vyxScriptFunctions.h"

namespace vyxLib {

namespace {

void PushObject(lua_State* L, const CEngineObject* object) {
    lua_pushnumber(L, static_cast<lua_Number>(ObjectToLua(object)));
}

// The sound system, made and started on the first call (or by a video with sound); later calls hand
// back the same one, so that no second device is opened, and look again for a device that was
// missing.
int VYX_EnableOpenAL(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    PushObject(L, CSoundSystem::Start(*engine));
    return 1;
}

}  // namespace

const std::vector<ScriptFunction>& MediaScriptFunctions() {
    static const std::vector<ScriptFunction> functions = {
        {"EnableOpenAL", VYX_EnableOpenAL},
    };
    return functions;
}

}  // namespace vyxLib
