// The loop, time and engine state functions, the camera and scene settings, and the input functions.
#include <algorithm>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>

#include "app/vyxApp.h"
#include "engine/vyxD3DMatrix.h"
#include "engine/vyxLevel.h"
#include "engine/vyxLog.h"
#include "engine/vyxScene.h"
#include "engine/vyxTransformable.h"
#include "engine/vyxVBManager.h"
#include "environment/water/vyxWater.h"
#include "platform/gfx/vyxD3DX8.h"
#include "platform/system/vyxCrashReporter.h"
#include "platform/window/vyxWindows.h"
#include "screen/vyxConsole.h"
#include "screen/vyxKeyCombos.h"
#include "screen/vyxScreen.h"
#include "script/host/vyxCallNesting.h"
#include "script/host/vyxLua4Compat.h"
#include "script/host/vyxScriptArgs.h"
#include "script/host/vyxScriptHost.h"
#include "script/vyxScriptFunctions.h"

namespace vyxLib {

namespace {

// Colours set while the camera is under the water are brightened by this much, then shaded by the view.
constexpr float kUnderWaterBrightening = 2.2f;
// GetMouseButtons: set while a CTRL key is held.
constexpr int kControlHeld = 0x800;

// The camera is under the surface of the current level's water. The refraction pass draws the
// scene from the other side of the surface, so it reads the test the other way round.
bool IsUnderWater(CEngine& engine) {
    const CWater* water = engine.GetWater();
    if (!water || !water->IsRenderable()) return false;
    return water->IsBelow() != engine.IsSkipNormalPass();
}

// 0.5 looking straight down to 1 looking level or up: deep water seen from above is darker.
float ViewFactor(CEngine& engine) {
    Matrix4D rotation = *engine.FindMatrix(CEngine::MATRIX_INVERSE_VIEW);
    rotation.SetPosition(Vector3D());
    Vector3D back = Vector3D(0.0f, 0.0f, -1.0f) * rotation;
    back.Normalize();
    const float y = back.y;
    return ((y >= 0.0f ? 1.0f - y : 1.0f) + 1.0f) * 0.5f;
}

// The factor colours are shaded by under water, none above it.
std::optional<float> UnderWaterShade(CEngine& engine) {
    if (!IsUnderWater(engine)) return std::nullopt;
    return ViewFactor(engine);
}

// The first character of an optional combo id ("~" by default); an empty id names no combo.
int ComboId(lua_State* L, int index) {
    const char* id = luaL_optstring(L, index, "~");
    return static_cast<unsigned char>(id[0]);
}

}  // namespace

// ---- Loop, time and engine state ----

int VYX_SystemUpdate(lua_State* L) {
    const bool runUpdate = luaL_optnumber(L, 1, 1) > 0;
    CApp* app = CApp::Get();
    if (!app) return 0;
    // Frames run from the game's main loop alone, where this call is the only level of nesting.
    // Deeper, the engine under the caller is in the middle of work a frame would pull away.
    if (CCallNesting::Depth() > 1) {
        lua_pushnumber(L, app->NestedPass(CLua4Compat::ScriptPlace(L)));
        return 1;
    }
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

// Draws the 2D screen layer alone, for menus shown outside the frame step.
int VYX_ShowGUI(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    const bool pumpKey = ScriptOptInt(L, 1, 0) != 0;
    IDirect3DDevice8* device = engine->GetDevice();
    if (!device) return 0;
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    engine->GetScreen()->Render(device, engine);
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    if (!pumpKey || !engine->GetWindow()) return 0;
    MSG msg;
    if (PeekMessage(&msg, engine->GetWindow(), WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) {
        const int key = static_cast<int>(msg.wParam);
        engine->GetConsole()->OnConsoleKey(key, engine);
        engine->GetConsole()->OnKeyDown(key, msg.lParam, engine);
    }
    return 0;
}

int VYX_Sleep(lua_State* L) {
    // A negative time would be an endless sleep: the game would hang.
    ::Sleep(static_cast<DWORD>(std::max(0, ScriptOptInt(L, 1, 0))));
    return 0;
}

int VYX_Restart(lua_State*) {
    if (!GetEngine()) return 0;
    if (CApp* app = CApp::Get()) app->RequestRestart();
    return 0;
}

int VYX_Pause(lua_State*) {
    if (CEngine* engine = GetEngine()) engine->Pause();
    return 0;
}

int VYX_Resume(lua_State*) {
    if (CEngine* engine = GetEngine()) engine->Resume();
    return 0;
}

int VYX_IsPaused(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    return PushNumbers(L, {engine->IsPaused() ? 1.0 : 0.0});
}

int VYX_GetTime(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    return PushNumbers(L, {engine->GetLevelTime()});
}

int VYX_GetDT(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    return PushNumbers(L, {engine->GetFrameTime()});
}

int VYX_DoSceneRender(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    engine->SetSceneRender(ScriptOptInt(L, 1, 0) != 0);
    return 0;
}

int VYX_MemStat(lua_State*) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    if (CVBManager* manager = engine->GetVBManager()) manager->Stat(engine);
    return 0;
}

int VYX_UnuseTexture(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    size_t length = 0;
    const char* name = luaL_optlstring(L, 1, "", &length);
    engine->UnuseTexture(std::string(name, length));
    return 0;
}

int VYX_SetAsStatic(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return PushNumbers(L, {0});
    CLevel* level = engine->GetLevel();
    if (!level) {
        LogPrint("Can't set static object in NULL level");
        return PushNumbers(L, {0});
    }
    CEngineObject* object = LuaToObject(L, 1);
    if (!object) return PushNumbers(L, {0});
    // The level lets its static objects go when it deletes them; it cannot follow another level's.
    if (!level->Holds(object)) {
        LogPrint("SetAsStatic: the object is not in the current level");
        return PushNumbers(L, {0});
    }
    level->AddStaticObject(engine, object);
    return PushNumbers(L, {1});
}

int VYX_Cmd(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    CEngineObject* object = LuaToObject(L, 1);
    if (!object) return 0;
    size_t length = 0;
    const char* text = luaL_optlstring(L, 2, nullptr, &length);
    if (!text) return 0;
    // The object parses the line itself and may cut it up: it gets its own copy.
    std::string line(text, length);
    object->Command(engine, COMMAND_TEXT, line.data());
    return 0;
}

int VYX_Fnc(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    CEngineObject* object = LuaToObject(L, 1);
    if (!object) return 0;
    const int results = object->ScriptFunction(engine, L);
    // Lua takes the results from the top of the stack: never claim more values than it holds.
    return std::clamp(results, 0, lua_gettop(L));
}

// ---- Camera, projection and scene settings ----

int VYX_LookAt(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    const Vector3D eye = ScriptOptVector(L, 1);
    const Vector3D target = ScriptOptVector(L, 4);
    engine->LookAt(eye, target, ScriptOptFloat(L, 7, 0));
    return 0;
}

int VYX_LookObj(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    CTransformable* object = LuaToTransformable(L, 1);
    if (!object) return 0;
    Matrix4D placement = *object->GetWorldMatrix();
    placement.SetPosition(placement.GetPosition() + ScriptOptVector(L, 2));
    // Through SetMatrix, so that the camera position and the frustum follow the new view.
    engine->SetMatrix(CEngine::MATRIX_VIEW, placement.GetInverse());
    return 0;
}

int VYX_SetFOVAndClipPlanes(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    const float fov = ScriptOptFloat(L, 1, 60);
    const float nearPlane = ScriptOptFloat(L, 2, 5);
    const float farPlane = ScriptOptFloat(L, 3, 20000);
    engine->SetProjection(fov, nearPlane, farPlane * engine->GetScriptHost()->GetGlobalNumber("VIEWDISTSCALE"));
    return 0;
}

int VYX_SetFog(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    CEngine::SFog fog;
    fog.on = luaL_optnumber(L, 1, 1) != 0;
    fog.start = ScriptOptFloat(L, 2, 5);
    fog.end = ScriptOptFloat(L, 3, 20000) * engine->GetScriptHost()->GetGlobalNumber("VIEWDISTSCALE");
    fog.density = ScriptOptFloat(L, 4, 1);
    float* channels[] = {&fog.r, &fog.g, &fog.b};
    const std::optional<float> shade = UnderWaterShade(*engine);
    for (int i = 0; i < 3; ++i) {
        float c = ScriptOptFloat(L, 5 + i, 255) / 255.0f;
        if (shade) c = std::min(c * kUnderWaterBrightening, 1.0f) * *shade;
        *channels[i] = c;
    }
    engine->SetFog(fog);
    return 0;
}

int VYX_SetBGColor(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    double rgb[3] = {luaL_optnumber(L, 1, 0), luaL_optnumber(L, 2, 0), luaL_optnumber(L, 3, 0)};
    const double alpha = luaL_optnumber(L, 5, 0);
    if (const std::optional<float> shade = UnderWaterShade(*engine))
        for (double& c : rgb) c = std::min(c * kUnderWaterBrightening, 255.0) * *shade;
    // Setting a background asks for it to be cleared; the fourth argument itself has no effect.
    engine->SetBackground(PackColour(alpha, rgb[0], rgb[1], rgb[2]), true);
    return 0;
}

int VYX_SetGamma(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    engine->SetGamma(ScriptOptFloat(L, 1, 0));
    return 0;
}

int VYX_ScrPos(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    PushVector(L, engine->FindMatrix(CEngine::MATRIX_INVERSE_VIEW)->GetPosition());
    return 3;
}

// Screen projections need the viewport, which exists with the device.
int VYX_ScrProject(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine || !engine->GetDevice()) return 0;
    const Vector3D p = ScriptOptVector(L, 1);
    const D3DXVECTOR3 point(p.x, p.y, p.z);
    const D3DXMATRIX projection = ToD3D(*engine->FindMatrix(CEngine::MATRIX_PROJECTION));
    const D3DXMATRIX view = ToD3D(*engine->FindMatrix(CEngine::MATRIX_VIEW));
    const D3DXMATRIX world = ToD3D(*engine->FindMatrix(CEngine::MATRIX_WORLD));
    D3DXVECTOR3 screen;
    D3DXVec3Project(&screen, &point, &engine->GetViewport(), &projection, &view, &world);
    return PushNumbers(L, {screen.x, screen.y});
}

int VYX_ScrVector(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine || !engine->GetDevice()) return 0;
    const D3DVIEWPORT8& viewport = engine->GetViewport();
    const float x = ScriptOptFloat(L, 1, viewport.Width / 2);
    const float y = ScriptOptFloat(L, 2, viewport.Height / 2);
    const D3DXMATRIX projection = ToD3D(*engine->FindMatrix(CEngine::MATRIX_PROJECTION));
    const D3DXMATRIX view = ToD3D(*engine->FindMatrix(CEngine::MATRIX_VIEW));
    const D3DXMATRIX world = ToD3D(Matrix4D(1.0f));
    D3DXVECTOR3 ends[2];
    for (int i = 0; i < 2; ++i) {
        const D3DXVECTOR3 screen(x, y, static_cast<float>(i));
        D3DXVec3Unproject(&ends[i], &screen, &viewport, &projection, &view, &world);
    }
    return PushNumbers(L, {ends[0].x, ends[0].y, ends[0].z, ends[1].x, ends[1].y, ends[1].z});
}

int VYX_SphereOnScreen(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    const Vector3D centre = ScriptOptVector(L, 1);
    const float radius = ScriptOptFloat(L, 4, 0);
    // Scripts count the other way round from the frustum: 1 inside, 2 partly, 0 outside.
    switch (engine->GetFrustum()->SphereInFrustum(centre, radius)) {
        case CFrustum::Inside: return PushNumbers(L, {1});
        case CFrustum::Intersecting: return PushNumbers(L, {2});
        default: return PushNumbers(L, {0});
    }
}

// ---- Input ----

int VYX_GetMousePos(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    int x = 0, y = 0;
    engine->GetMousePos(x, y);
    return PushNumbers(L, {static_cast<double>(x), static_cast<double>(y)});
}

int VYX_GetMouseDelta(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    int dx = 0, dy = 0;
    engine->GetMouseDelta(dx, dy);
    return PushNumbers(L, {static_cast<double>(dx), static_cast<double>(dy)});
}

int VYX_GetMouseButtons(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    const bool raw = luaL_optnumber(L, 1, 0) > 0;
    int word = raw ? engine->GetRawMouseButtons() : engine->GetMouseButtons();
    if (GetAsyncKeyState(VK_CONTROL) & 0x8000) word |= kControlHeld;
    return PushNumbers(L, {static_cast<double>(word)});
}

int VYX_ControlFreeze(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    const bool freeze = ScriptOptInt(L, 1, 0) != 0;
    if (freeze != engine->IsInputFrozen()) {
        // Nothing held or pressed before the change may fire after it.
        engine->SetMouseDelta(0, 0);
        engine->SetMouseButtons(0);
        engine->GetKeyCombos()->ResetCombos(-1);
        engine->GetKeyCombos()->ResetCombos(CKeyCombos::kResetDown);
    }
    engine->SetInputFrozen(freeze);
    return 0;
}

int VYX_ControlFrozen(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    return PushNumbers(L, {engine->IsInputFrozen() ? 1.0 : 0.0});
}

int VYX_SetCombo(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    const int id = ComboId(L, 1);
    engine->GetKeyCombos()->SetCombo(ScriptOptInt(L, 2, 0), static_cast<char>(id), -1);
    return 0;
}

// A press or a quick re-press answers once: every combo's state is then cleared.
int VYX_GetComboStatus(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    const int id = ComboId(L, 1);
    CKeyCombos* combos = engine->GetKeyCombos();
    const bool pressed = combos->GetComboStatus(id | CKeyCombos::STATE_PRESSED << 8) ||
                         combos->GetComboStatus(id | CKeyCombos::STATE_REPRESSED << 8);
    if (pressed) combos->ResetCombos(-1);
    return PushNumbers(L, {pressed ? 1.0 : 0.0});
}

int VYX_ComboDown(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    const int id = ComboId(L, 1);
    const bool down = engine->GetKeyCombos()->GetComboStatus(id | CKeyCombos::kDownQuery) != 0;
    return PushNumbers(L, {down ? 1.0 : 0.0});
}

int VYX_GetKeyName(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    // Codes outside the table have no name.
    const std::string& name = engine->GetConsole()->GetKeyName(ScriptOptInt(L, 1, 0));
    if (name.empty())
        lua_pushnil(L);
    else
        lua_pushlstring(L, name.data(), name.size());
    return 1;
}

int VYX_SetKeyName(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    const int key = ScriptOptInt(L, 1, 0);
    size_t length = 0;
    const char* name = luaL_optlstring(L, 2, "", &length);
    // Codes outside the table are ignored.
    engine->GetConsole()->SetKeyName(key, std::string(name, length));
    return 0;
}

const std::vector<ScriptFunction>& EngineScriptFunctions() {
    static const std::vector<ScriptFunction> functions = {
        {"Cmd", VYX_Cmd},
        {"Fnc", VYX_Fnc},
        {"Pause", VYX_Pause},
        {"IsPaused", VYX_IsPaused},
        {"Resume", VYX_Resume},
        {"SetAsStatic", VYX_SetAsStatic},
        {"ShowGUI", VYX_ShowGUI},
        {"SystemUpdate", VYX_SystemUpdate},
        {"Sleep", VYX_Sleep},
        {"MemStat", VYX_MemStat},
        {"GetTime", VYX_GetTime},
        {"GetDT", VYX_GetDT},
        {"LookAt", VYX_LookAt},
        {"LookObj", VYX_LookObj},
        {"SetFOVAndClipPlanes", VYX_SetFOVAndClipPlanes},
        {"DoSceneRender", VYX_DoSceneRender},
        {"SetBGColor", VYX_SetBGColor},
        {"SetGamma", VYX_SetGamma},
        {"SetFog", VYX_SetFog},
        {"SetCombo", VYX_SetCombo},
        {"GetComboStatus", VYX_GetComboStatus},
        {"ComboDown", VYX_ComboDown},
        {"GetMouseDelta", VYX_GetMouseDelta},
        {"GetMousePos", VYX_GetMousePos},
        {"GetMouseButtons", VYX_GetMouseButtons},
        {"ScrVector", VYX_ScrVector},
        {"ScrProject", VYX_ScrProject},
        {"ScrPos", VYX_ScrPos},
        {"Restart", VYX_Restart},
        {"ControlFreeze", VYX_ControlFreeze},
        {"ControlFrozen", VYX_ControlFrozen},
        {"GetKeyName", VYX_GetKeyName},
        {"SetKeyName", VYX_SetKeyName},
        {"UnuseTexture", VYX_UnuseTexture},
        {"SphereOnScreen", VYX_SphereOnScreen},
    };
    return functions;
}

}  // namespace vyxLib
