// The loop, time and engine state functions.
#include <exception>

#include "app/vyxApp.h"
#include "engine/vyxScene.h"
#include "platform/system/vyxCrashReporter.h"
#include "script/vyxScriptFunctions.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace vyxLib {

int VYX_SystemUpdate(lua_State* L) {
    const bool runUpdate = luaL_optnumber(L, 1, 1) > 0;
    CApp* app = CApp::Get();
    if (!app) return 0;
    int result = 1;
    {
        // Nothing in the frame catches the engine's exceptions: they end here, in the crash report,
        // and the pump only sleeps from then on.
        try {
            result = app->ProcessMessages(runUpdate);
        } catch (const std::exception& e) {
            vyxPlatform::CCrashReporter::ReportException(e.what());
            result = 0;
        }
    }
    lua_pushnumber(L, result);
    return 1;
}

int VYX_GetDT(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    lua_pushnumber(L, engine->GetFrameTime());
    return 1;
}

int VYX_SetBGColor(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    const auto channel = [L](int index) {
        return static_cast<D3DCOLOR>(static_cast<int>(luaL_optnumber(L, index, 0))) & 0xFF;
    };
    // Under water the colour is brightened and shaded by the view; there is no water yet.
    const D3DCOLOR colour = channel(5) << 24 | channel(1) << 16 | channel(2) << 8 | channel(3);
    // Setting a background asks for it to be cleared; the fourth argument itself has no effect.
    engine->SetBackground(colour, true);
    return 0;
}

int VYX_GetTime(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    lua_pushnumber(L, engine->GetLevelTime());
    return 1;
}

int VYX_DoSceneRender(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    engine->SetSceneRender(static_cast<int>(luaL_optnumber(L, 1, 0)) != 0);
    return 0;
}

int VYX_LookAt(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    const auto arg = [L](int index) { return static_cast<float>(luaL_optnumber(L, index, 0)); };
    engine->LookAt(Vector3D(arg(1), arg(2), arg(3)), Vector3D(arg(4), arg(5), arg(6)), arg(7));
    return 0;
}

int VYX_SetFOVAndClipPlanes(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    const float fov = static_cast<float>(luaL_optnumber(L, 1, 60));
    const float nearPlane = static_cast<float>(luaL_optnumber(L, 2, 5));
    const float farPlane = static_cast<float>(luaL_optnumber(L, 3, 20000));
    engine->SetProjection(fov, nearPlane, farPlane * engine->GetScriptHost()->GetGlobalNumber("VIEWDISTSCALE"));
    return 0;
}

const std::vector<ScriptFunction>& EngineScriptFunctions() {
    static const std::vector<ScriptFunction> functions = {
        {"SystemUpdate", VYX_SystemUpdate},
        {"GetDT", VYX_GetDT},
        {"SetBGColor", VYX_SetBGColor},
        {"GetTime", VYX_GetTime},
        {"DoSceneRender", VYX_DoSceneRender},
        {"LookAt", VYX_LookAt},
        {"SetFOVAndClipPlanes", VYX_SetFOVAndClipPlanes},
    };
    return functions;
}

}  // namespace vyxLib
