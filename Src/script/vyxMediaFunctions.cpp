// The sound system's script function.
#include <memory>

#include "engine/vyxScene.h"
#include "media/vyxSoundSystem.h"
#include "script/vyxScriptArgs.h"
#include "script/vyxScriptFunctions.h"

namespace vyxLib {

namespace {

void PushObject(lua_State* L, const CEngineObject* object) {
    lua_pushnumber(L, static_cast<lua_Number>(ObjectToLua(object)));
}

// The sound system, made and started on the first call; later calls hand back the same one, so that
// no second device is opened.
int VYX_EnableOpenAL(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    if (CEngineObject* system = engine->GetSoundSystem()) {
        PushObject(L, system);
        return 1;
    }
    auto system = std::make_unique<CSoundSystem>();
    CSoundSystem* started = system.get();
    engine->SetSoundSystem(std::move(system));
    started->InitialUpdate(engine, engine->GetLevel());
    PushObject(L, started);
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
