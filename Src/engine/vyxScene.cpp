/*
 * Runs the engine: its configuration, the camera and matrices, the Direct3D 8 device and the
 * objects made on it, materials and textures, levels and their scripts, and the frame. The device
 * objects follow one cycle. EvictAll releases everything tied to the device. RestoreAll makes the
 * shadow and light managers anew, runs OnReset (which evicts once more, then makes the depth
 * surface, the temporary targets and the default states), restores the current level's objects,
 * and sets m_deviceObjectsValid and m_restoredLevel. Level switches and unloads that scripts ask
 * for are queued and applied by ProcessLevelRequests, and each ends in that evict/restore cycle.
 * Frame tests the device, draws the offscreen passes, then draws the scene into the post-effects
 * texture or straight to the back buffer, and composites; Lua globals are called at fixed points
 * along the way.
 */
#include "engine/vyxScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <utility>

#include "content/models/vyxPMTemplate.h"
#include "content/textures/vyxMaterial.h"
#include "content/textures/vyxTexture.h"
#include "content/textures/vyxTextureStages.h"
#include "engine/vyxCommandArgs.h"
#include "engine/vyxConfigParsers.h"
#include "engine/vyxD3DMatrix.h"
#include "engine/vyxErrors.h"
#include "engine/vyxIntersectInfo.h"
#include "engine/vyxLevel.h"
#include "engine/vyxLightManager.h"
#include "engine/vyxLog.h"
#include "engine/vyxObjectRegistry.h"
#include "engine/vyxReleaseInterface.h"
#include "engine/vyxShaderManager.h"
#include "engine/vyxStageStates.h"
#include "engine/vyxStringUtil.h"
#include "engine/vyxVBManager.h"
#include "environment/effects/vyxShadowManager.h"
#include "environment/sky/vyxSkyDome.h"
#include "environment/sky/vyxWeather.h"
#include "environment/water/vyxWater.h"
#include "math/vyxMathFunctions.h"
#include "media/strings/vyxDialogList.h"
#include "media/strings/vyxStringTable.h"
#include "platform/gfx/vyxD3DX8.h"
#include "platform/system/vyxCrashReporter.h"
#include "platform/system/vyxPathResolver.h"
#include "platform/system/vyxPathScope.h"
#include "platform/system/vyxProfile.h"
#include "platform/system/vyxRandom.h"
#include "platform/system/vyxSystem.h"
#include "screen/vyxConsole.h"
#include "screen/vyxKeyCombos.h"
#include "screen/vyxScreen.h"
#include "script/host/vyxScriptHost.h"

extern "C" {
#include <lua.h>
}

namespace {
// Set by the constructor and cleared by the destructor; GetEngine hands it to callbacks that hold
// no engine pointer, such as the log display and the crash reporter.
CEngine* g_engine = nullptr;
// Names Config.ini where its path is refused.
constexpr const char* kSettingsName = "Settings";
}

namespace vyxLib {
CEngine* GetEngine() { return g_engine; }
}  // namespace vyxLib

// The order matters. The config is loaded before the console, so that DoLog can be read. g_engine
// is set before the log display that looks it up. The system-log lines gathered while the config
// loaded are replayed only once the console exists.
CEngine::CEngine()
    : m_scriptHost(std::make_unique<CScriptHost>()),
      m_screen(std::make_unique<CScreen>()),
      m_skyDome(std::make_unique<CSkyDome>()),
      m_stringTable(std::make_unique<CStringTable>()),
      m_dialogList(std::make_unique<CDialogList>()) {
    // What the settings and the log file say of themselves (a refused path) waits for the log.
    const auto early = std::make_shared<std::vector<std::string>>();
    // This first hook only gathers lines; it is replaced further down, once the console can show
    // them.
    vyxPlatform::SetSystemLogHook([early](const std::string& line) { early->push_back(line); });
    LoadConfig(kConfigFile);

    m_console = std::make_unique<CConsole>();
    // DoLog is read with true as its default.
    m_console->SetLogging(vyxLib::ParseBool(GetConfig("DoLog"), true));

    g_engine = this;
    m_frameTime = 0.05f;
    // The console shows the log; the platform layers report through it too.
    vyxLib::SetLogDisplay([](const std::string& line, bool failure) {
        CEngine* engine = vyxLib::GetEngine();
        if (!engine || !engine->GetConsole()) return false;
        if (failure) engine->GetConsole()->PrintFailure(line);
        else engine->GetConsole()->PrintText(line);
        return true;
    });
    // Replaces the gathering hook: from now on, system-log lines go through LogPrint, which the
    // display set above shows on the console.
    vyxPlatform::SetSystemLogHook([](const std::string& line) { vyxLib::LogPrint("%s", line.c_str()); });
    // The lines gathered during LoadConfig are printed in the order they came.
    for (const std::string& line : *early) vyxLib::LogPrint("%s", line.c_str());

    LoadTexture(".\\Textures\\", "Sun", 0xFFFFFFFF, D3DFMT_UNKNOWN);
    m_shaderManager = std::make_unique<CShaderManager>();
    m_vbManager = std::make_unique<CVBManager>();
    m_keyCombos = std::make_unique<CKeyCombos>();
    // The console passes keys on to the combos; the destructor removes this listener before it
    // resets m_keyCombos.
    m_console->AddKeyListener(m_keyCombos.get());

    // Seeded from the tick count, so the random draws, the TV bands among them, differ from run to
    // run.
    vyxPlatform::CRandom::Seed(GetTickCount());

    // The post-effect globals that ReadPostEffectSettings reads every frame: blur alpha 0.5, with
    // TV and bloom off.
    m_scriptHost->SetGlobalNumber("MBALPHA", 0.5f);
    m_scriptHost->SetGlobalNumber("TVEFFECT", 0.0f);
    m_scriptHost->SetGlobalNumber("BLOOMEFFECT", 0.0f);

    m_paused = false;
    m_keyCombos->ResetCombos(-1);

    // A crash hides the window; the destructor installs null and clears g_engine, so the callback
    // then finds no engine.
    vyxPlatform::CCrashReporter::Install([] {
        if (CEngine* engine = vyxLib::GetEngine()) engine->HideWindow();
    });
}

CEngine::~CEngine() {
    // Leaving without the switch's restore: the window may be gone, and a failing device call
    // throws, which a destructor must not.
    LeaveLevel();
    // Teardown order: the level is left first. The device objects of every level are evicted while
    // the levels still exist, then the levels, templates, materials and textures go. The device is
    // released last of them.
    m_level = nullptr;
    m_screen->OnDelete(this);
    m_soundSystem.reset();
    // EvictAll walks m_levels, so it has to run before the levels are cleared.
    EvictAll();
    m_levels.clear();
    m_dyingLevels.clear();
    m_templates.clear();
    ClearMaterials();
    m_textures.clear();
    // ReleaseDevice evicts once more, releases the shaders and unbinds whatever is still set
    // before it releases the device.
    ReleaseDevice();
    if (m_console && m_keyCombos) m_console->RemoveKeyListener(m_keyCombos.get());
    m_keyCombos.reset();
    vyxPlatform::CCrashReporter::Install(nullptr);
    vyxPlatform::SetSystemLogHook(nullptr);
    // Cleared last: until here the log display still finds the console.
    g_engine = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Configuration

bool CEngine::LoadConfig(const std::string& fileName) {
    using vyxPlatform::CProfile;
    const auto own = vyxPlatform::CPathScope::Engine(kSettingsName);
    std::string path;
    if (!vyxPlatform::GetFullPathName(fileName, path)) return false;
    // Every key of every section goes into one map. A later section overrides an earlier one for
    // the same key, and empty values are skipped, so a blank entry never clears a value read
    // before it.
    for (const CProfile::SectionEntries& section : CProfile::GetAll(path))
        for (const CProfile::KeyValue& entry : section.keys)
            if (!entry.value.empty()) StringProperties()[entry.key] = entry.value;
    return true;
}

std::string CEngine::GetConfig(const std::string& key) const {
    const auto& map = StringProperties();
    const auto it = map.find(key);
    return it == map.end() ? std::string() : it->second;
}

void CEngine::SetConfig(const std::string& key, const std::string& value) { StringProperties()[key] = value; }

bool CEngine::WriteConfigValue(const std::string& section, const std::string& key, const std::string& value) {
    using vyxPlatform::CProfile;
    const auto own = vyxPlatform::CPathScope::Engine(kSettingsName);
    std::string path;
    if (!vyxPlatform::GetFullPathName(kConfigFile, path)) return false;
    // The value must land where the next start reads it: the last section that gives the key a
    // value wins, so write there; a key found nowhere goes into the given section.
    std::string target = section;
    // Key names are compared case-insensitively. For example, with Wire=1 under [Video] and then
    // Wire=0 under [Debug], a write of wire goes to Debug, whatever section was passed in.
    for (const CProfile::SectionEntries& s : CProfile::GetAll(path))
        for (const CProfile::KeyValue& entry : s.keys)
            if (!entry.value.empty() && vyxLib::ToLower(entry.key) == vyxLib::ToLower(key)) target = s.name;
    // A failed write is reported on the console, when there is one, and returns false.
    if (!CProfile::WriteString(path, target, key, value)) {
        if (m_console) m_console->Print("Err: Can't write setting [%s] to %s", key.c_str(), kConfigFile);
        return false;
    }
    return true;
}

std::vector<std::string> CEngine::GetConfigKeys() const {
    std::vector<std::string> keys;
    for (const auto& [key, value] : StringProperties()) keys.push_back(key);
    return keys;
}

// ---------------------------------------------------------------------------------------------
// Small state

float CEngine::GetLevelTime() const { return m_level ? m_level->GetTime() : 0.0f; }

CWater* CEngine::GetWater() const { return m_level ? m_level->GetWater() : nullptr; }

bool CEngine::IsBelowWater() const {
    const CWater* water = GetWater();
    return water && water->IsBelow();
}

// ---------------------------------------------------------------------------------------------
// Camera and matrices

using kivMath::ColourByte;
using vyxLib::FromD3D;
using vyxLib::ToD3D;

// Maps a MATRIX_* kind to its field. Any other value gives null, which GetMatrix turns into an
// exception and SetMatrix ignores.
Matrix4D* CEngine::FindMatrix(int kind) {
    switch (kind) {
        case MATRIX_WORLD: return &m_world;
        case MATRIX_VIEW: return &m_view;
        case MATRIX_INVERSE_VIEW: return &m_inverseView;
        case MATRIX_PROJECTION: return &m_projection;
        case MATRIX_CLIPBOARD: return &m_clipboard;
        default: return nullptr;
    }
}

Matrix4D* CEngine::GetMatrix(int kind) {
    Matrix4D* matrix = FindMatrix(kind);
    if (!matrix) throw vyxLib::ErrorInvalidParam("Invalid matrix type", vyxLib::SourceName(__FILE__), __LINE__);
    return matrix;
}

void CEngine::SetMatrix(int kind, const Matrix4D& matrix) {
    Matrix4D* target = FindMatrix(kind);
    if (!target) return;
    *target = matrix;
    // The inverse is kept in step with every change of view, and UpdateFrustum reads the camera
    // position from it, so it has to be computed first.
    if (kind == MATRIX_VIEW) m_inverseView = m_view.GetInverse();
    // Changes to the world and clipboard matrices leave the frustum and the camera position alone.
    if (kind == MATRIX_VIEW || kind == MATRIX_PROJECTION) UpdateFrustum();
}

// Sends world, view and projection to the device in that order; a failed SetTransform throws
// through VYX_THROW_DX.
void CEngine::ApplyTransforms(IDirect3DDevice8* device) {
    const std::pair<D3DTRANSFORMSTATETYPE, const Matrix4D*> transforms[] = {
        {D3DTS_WORLD, &m_world}, {D3DTS_VIEW, &m_view}, {D3DTS_PROJECTION, &m_projection}};
    for (const auto& [state, matrix] : transforms) {
        const D3DMATRIX value = ToD3D(*matrix);
        const HRESULT hr = device->SetTransform(state, &value);
        if (FAILED(hr)) VYX_THROW_DX(hr);
    }
}

void CEngine::UpdateFrustum() {
    // While the frustum is locked, neither it nor the camera position follows the matrices.
    if (m_frustumLocked) return;
    m_frustum.FromMatrix(m_view * m_projection);
    m_cameraPos = m_inverseView.GetPosition();
}

void CEngine::LookAt(const Vector3D& eye, const Vector3D& target, float roll) {
    // In free-fly mode the view belongs to UpdateFreeFly, so LookAt calls from scripts are
    // ignored.
    if (m_freeFly) return;
    float v[6] = {eye.x, eye.y, eye.z, target.x, target.y, target.z};
    // The six numbers are pushed, and when the call to a global LookAt_modifier succeeds, its six
    // results replace them in order (index -6 is the first). A result that is not a number becomes
    // 0, not the value passed in.
    if (lua_State* L = m_scriptHost->GetLuaState()) {
        for (float value : v) lua_pushnumber(L, value);
        if (m_scriptHost->CallGlobal("LookAt_modifier", 6, 6)) {
            for (int i = 0; i < 6; ++i)
                v[i] = lua_type(L, i - 6) == LUA_TNUMBER ? static_cast<float>(lua_tonumber(L, i - 6)) : 0.0f;
            lua_pop(L, 6);
        }
    }
    // Y is up; D3DXMatrixLookAtLH gives a left-handed view.
    const D3DXVECTOR3 from(v[0], v[1], v[2]), to(v[3], v[4], v[5]), up(0.0f, 1.0f, 0.0f);
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &from, &to, &up);
    // The roll turns about the camera's own viewing axis.
    SetMatrix(MATRIX_VIEW, FromD3D(view) * Matrix4D::RotationZ(roll));
}

void CEngine::SetProjection(float fov, float nearPlane, float farPlane) {
    m_fov = fov;
    m_near = nearPlane;
    m_far = farPlane;
    // A viewport of zero height falls back to 4:3; 640 x 480 gives 1.3333.
    const float aspect = m_viewport.Height == 0
                             ? 4.0f / 3.0f
                             : static_cast<float>(m_viewport.Width) / static_cast<float>(m_viewport.Height);
    // Only the depth range follows the fog: m_far keeps the value asked for, which the next
    // SetProjection uses again.
    float farUsed = farPlane;
    // Under water the fog hides everything beyond its end: the depth range follows it.
    if (vyxLib::ParseBool(GetConfig("WaterRefl"), false) && IsBelowWater() && !m_reflectionPass)
        farUsed = m_fog.end + 1000.0f;
    const float fovY = fov * std::numbers::pi_v<float> / 180.0f;
    // The second projection moves both planes back by a small share of the depth range: with near
    // 1 and far 10001, pullBack = 10000 * 5e-6 = 0.05. RenderNormalPass draws the water with it.
    const float pullBack = (farPlane - nearPlane) * 5e-6f;
    D3DXMATRIX main, second;
    D3DXMatrixPerspectiveFovLH(&main, fovY, aspect, nearPlane, farUsed);
    D3DXMatrixPerspectiveFovLH(&second, fovY, aspect, nearPlane + pullBack, farUsed + pullBack);
    m_mainProjection = FromD3D(main);
    m_secondProjection = FromD3D(second);
    // The main projection becomes the current one, and the frustum follows it.
    m_projection = m_mainProjection;
    UpdateFrustum();
}

bool CEngine::ToggleFreeFly() {
    m_freeFly = !m_freeFly;
    if (m_freeFly) {
        // The free-fly view is translation(position) x rotations: this keeps the camera in place.
        m_freeFlyPitch = 0.0f;
        m_freeFlyYaw = 0.0f;
        m_freeFlyPos = -m_cameraPos;
    }
    m_console->Print(m_freeFly ? "Free fly enabled" : "Free fly disabled");
    return m_freeFly;
}

// Tests the segment against every object of the current level and keeps the hit nearest to from,
// measured to the hit point. hit is written only when there is a hit, and a later hit at the same
// distance does not replace the first.
bool CEngine::IntersectLine(CEngine* engine, CIntersectInfo& hit, const Vector3D& from, const Vector3D& to) {
    if (!m_level) return false;
    float best = 1e20f;
    bool found = false;
    CIntersectInfo working;
    for (size_t i = 0; i < m_level->GetObjectCount(); ++i) {
        if (!m_level->GetObjectAt(i)->IntersectLine(engine, working, from, to)) continue;
        const float distance = (working.point - from).Length();
        if (distance < best) {
            best = distance;
            hit = working;
            found = true;
        }
    }
    return found;
}

void CEngine::Resume() {
    m_paused = false;
    m_keyCombos->ResetCombos(-1);
}

// A word with any of the bits 0x700 or 0x30 set calls the script's OnBtnDown with the whole word
// before the word is stored.
void CEngine::SetMouseButtons(int word) {
    if (word & (0x700 | 0x30)) {
        m_scriptHost->CallGlobalWithNumber("OnBtnDown", word);
    }
    m_mouseButtons = word;
}

// Hides the window and shows the system cursor; the crash reporter's callback calls this.
void CEngine::HideWindow() {
    m_hidden = true;
    if (m_window) ShowWindow(m_window, SW_HIDE);
    ShowCursor(TRUE);
}

// a goes into the high 16 bits and b's low 16 bits below it: a = 1, b = 2 gives Mtl-lmap#00010002.
// Bits of a above 16 are shifted out, and b's upper bits are masked off.
std::string CEngine::GetLightmapMaterialName(int a, int b) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "Mtl-lmap#%08X",
                  static_cast<unsigned>((static_cast<unsigned>(a) << 16) | (static_cast<unsigned>(b) & 0xFFFF)));
    return buf;
}

// ---------------------------------------------------------------------------------------------
// Device management

// A failed Direct3D call of a reset throws, except when the device was lost again meanwhile: that
// ends the reset quietly, and the frame tries again once the device can be reset.
#define VYX_CHECK_RESET(call)                                  \
    do {                                                       \
        const HRESULT checked_ = (call);                       \
        if (FAILED(checked_)) {                                \
            if (checked_ == D3DERR_DEVICELOST) return false;   \
            VYX_THROW_DX(checked_);                            \
        }                                                      \
    } while (0)

namespace {

// A render-state or texture-stage-state type with its value, for the tables in
// SetDefaultRenderStates.
struct SStateValue {
    DWORD state;
    DWORD value;
};

// Never null, so the result can go straight to a %s.
const char* DXErrorText(HRESULT code) {
    const char* name = vyxLib::GetDXErrorName(code);
    return name ? name : "Unknown error";
}

}  // namespace

// Releases any earlier device first. On a null d3d or a failed creation it returns false, and
// m_device is left null.
bool CEngine::CreateDevice(IDirect3D8* d3d, const D3DPRESENT_PARAMETERS& params, UINT adapter, DWORD flags) {
    ReleaseDevice();
    m_presentParams = params;
    // No automatic depth-stencil: CreateDeviceObjects makes its own depth surface after every
    // reset, and Reset reuses these stored parameters.
    m_presentParams.EnableAutoDepthStencil = FALSE;
    m_presentParams.AutoDepthStencilFormat = D3DFMT_UNKNOWN;
    IDirect3DDevice8* device = nullptr;
    if (!d3d ||
        FAILED(d3d->CreateDevice(adapter, D3DDEVTYPE_HAL, m_presentParams.hDeviceWindow, flags, &m_presentParams,
                                 &device)) ||
        !device)
        return false;
    m_device = device;
    // ChooseDepthFormat takes its adapter and device type from the creation parameters, and
    // GetVBUsage its vertex-processing flags.
    const HRESULT hr = m_device->GetCreationParameters(&m_creationParams);
    if (FAILED(hr)) VYX_THROW_DX(hr);
    return true;
}

void CEngine::ReleaseDevice() {
    // Everything made on the device goes before the device itself.
    EvictAll();
    // The shaders are deleted from the device that made them, so before it goes.
    if (m_shaderManager) m_shaderManager->ReleaseAll();
    if (m_device) {
        // A resource holds its device, and the device holds what is bound to it: a buffer or
        // texture left bound would keep both alive after the last release.
        for (DWORD stage = 0; stage < 8; ++stage) m_device->SetTexture(stage, nullptr);
        m_device->SetStreamSource(0, nullptr, 0);
        m_device->SetIndices(nullptr, 0);
    }
    vyxLib::ReleaseInterface(m_device);
}

// Evicts the device objects of every loaded level, not only the current one, and then the engine's
// own. Afterwards nothing counts as restored, so PrepareJoined and the sky and weather switches
// wait for the next RestoreAll. It always returns true.
bool CEngine::EvictAll() {
    for (const auto& [name, level] : m_levels) {
        for (const CLevel::SEntry& e : level->Objects()) e.object->OnEvict();
        if (CWater* water = level->GetWater()) water->OnEvict();
    }
    // The managers are destroyed rather than evicted; RestoreAll makes new ones.
    m_shadowManager.reset();
    m_lightManager.reset();
    OnEvict();
    m_deviceObjectsValid = false;
    m_restoredLevel = nullptr;
    return true;
}

bool CEngine::RestoreAll() {
    m_shadowManager.reset();
    // The shadow limits come from MaxDecaledShadows and MaxProjectedShadows through CountSetting.
    const auto count = [this](const char* key) { return CShadowManager::CountSetting(key, GetConfig(key)); };
    m_shadowManager = std::make_unique<CShadowManager>(count("MaxDecaledShadows"), count("MaxProjectedShadows"));
    m_lightManager = std::make_unique<CLightManager>();
    // On failure the new managers stay, m_deviceObjectsValid stays false and no level object is
    // restored.
    if (!OnReset(m_device, this)) return false;
    if (m_level) {
        // The level's name table is rebuilt as its objects are restored, one by one in list order.
        m_level->ClearNames();
        for (const CLevel::SEntry& e : m_level->Objects()) {
            e.object->OnReset(m_device, this);
            m_level->RegisterName(e.object);
        }
        if (CWater* water = m_level->GetWater()) water->OnReset(m_device, this);
        // Init runs once the level's objects and water are restored.
        if (m_shadowManager) m_shadowManager->Init(this);
    }
    m_deviceObjectsValid = true;
    // Only the current level is restored; the other loaded levels stay evicted until they are
    // switched to.
    m_restoredLevel = m_level;
    return true;
}

// The Lua OnEvict runs first, then the sky, screen, weather, console, every texture and the
// engine's own device objects are evicted, in that order.
bool CEngine::OnEvict() {
    m_scriptHost->CallGlobal("OnEvict", 0, 0);
    m_skyDome->OnEvict();
    m_screen->OnEvict();
    if (m_weather) m_weather->OnEvict();
    if (m_console) m_console->OnEvict();
    CTexture::EvictAll();
    ReleaseDeviceObjects();
    return true;
}

// Each ReleaseInterface leaves its field null, so a second run in a row is harmless; OnReset does
// exactly that when CreateDeviceObjects fails after OnEvict.
void CEngine::ReleaseDeviceObjects() {
    m_dynamicVBs.Delete();
    m_sortedTriangles.Free();
    // The objects drawn so far may not outlive the eviction (a level switch or unload deletes them).
    std::vector<std::pair<CEngineObject*, Matrix4D>>().swap(m_drawnObjects);
    m_postEffects.Release();
    m_capture.OnEvict();
    vyxLib::ReleaseInterface(m_quad);
    vyxLib::ReleaseInterface(m_tempTexture);
    vyxLib::ReleaseInterface(m_tempRS);
    vyxLib::ReleaseInterface(m_tempRSNoDepth);
    vyxLib::ReleaseInterface(m_depthSurface);
}

// With stencil shadows on, D24S8 is tried first, then D32, D24X8, D24S8, D24X4S4, D16 and D15S1.
// The first format the adapter takes as a depth surface in the current display mode that also
// matches the back buffer wins. The result is D3DFMT_UNKNOWN when none does, or when the device
// gives no IDirect3D8.
D3DFORMAT CEngine::ChooseDepthFormat(IDirect3DDevice8* device, D3DFORMAT backBufferFormat) const {
    IDirect3D8* d3d = nullptr;
    if (FAILED(device->GetDirect3D(&d3d)) || !d3d) return D3DFMT_UNKNOWN;
    const UINT adapter = m_creationParams.AdapterOrdinal;
    const D3DDEVTYPE type = m_creationParams.DeviceType;
    D3DDISPLAYMODE mode{};
    d3d->GetAdapterDisplayMode(adapter, &mode);
    std::vector<D3DFORMAT> formats;
    if (m_stencilShadows) formats.push_back(D3DFMT_D24S8);
    for (D3DFORMAT f : {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D16, D3DFMT_D15S1})
        formats.push_back(f);
    D3DFORMAT chosen = D3DFMT_UNKNOWN;
    for (D3DFORMAT f : formats) {
        if (SUCCEEDED(d3d->CheckDeviceFormat(adapter, type, mode.Format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, f)) &&
            SUCCEEDED(d3d->CheckDepthStencilMatch(adapter, type, mode.Format, backBufferFormat, f))) {
            chosen = f;
            break;
        }
    }
    // GetDirect3D added a reference, which is dropped here.
    d3d->Release();
    return chosen;
}

// Starts with a full OnEvict, so a live set of objects is torn down before it is made again. When
// the device objects cannot be made, what was made is released and the result is false.
bool CEngine::OnReset(IDirect3DDevice8* device, CEngine* engine) {
    if (!OnEvict()) return false;
    if (!device) return false;
    // Read before CreateDeviceObjects, because ChooseDepthFormat and FrameClearFlags depend on
    // m_stencilShadows.
    m_stencilShadows = vyxLib::ParseBool(GetConfig("StencilShadows"), true);
    m_reflectStatic = vyxLib::ParseBool(GetConfig("WaterReflectCity"), false);
    m_console->Print("There is %uKb of video memory", device->GetAvailableTextureMem() / 1024);

    if (!CreateDeviceObjects(device)) {
        ReleaseDeviceObjects();
        return false;
    }

    m_console->OnReset(device, this);
    if (m_shadowManager) m_shadowManager->OnReset(device, this);
    if (m_lightManager) m_lightManager->OnReset(device, this);
    // The sky and the weather are restored only while they are on; EnableSky and EnableWeather
    // restore them later if they are switched on while the device objects are valid.
    if (m_skyOn) m_skyDome->OnReset(device, this);
    if (m_weather && m_weatherOn) m_weather->OnReset(device, this);
    // The Lua OnReset runs after the engine's parts and before the default states, so the states
    // in that table override whatever it sets for them.
    m_scriptHost->CallGlobal("OnReset", 0, 0);
    if (!SetDefaultRenderStates()) {
        // What the hooks above made goes again with the rest.
        OnEvict();
        return false;
    }
    return true;
}

bool CEngine::CreateDeviceObjects(IDirect3DDevice8* device) {
    IDirect3DSurface8* target = nullptr;
    VYX_CHECK_RESET(device->GetRenderTarget(&target));
    D3DSURFACE_DESC desc{};
    // On a failed GetDesc the target is released before VYX_CHECK_RESET returns or throws, so the
    // reference from GetRenderTarget is not lost.
    const HRESULT described = target->GetDesc(&desc);
    if (FAILED(described)) target->Release();
    VYX_CHECK_RESET(described);
    // The viewport takes the render target's size, for example 800 x 600, with depth 0..1.
    m_viewport = D3DVIEWPORT8{0, 0, desc.Width, desc.Height, 0.0f, 1.0f};

    const D3DFORMAT depthFormat = ChooseDepthFormat(device, desc.Format);
    HRESULT hr = device->CreateDepthStencilSurface(desc.Width, desc.Height, depthFormat, desc.MultiSampleType,
                                                   &m_depthSurface);
    // SetRenderTarget runs only once the depth surface exists, and the target's reference is
    // dropped either way before the result is checked.
    if (SUCCEEDED(hr)) hr = device->SetRenderTarget(target, m_depthSurface);
    target->Release();
    VYX_CHECK_RESET(hr);

    D3DSURFACE_DESC depthDesc{};
    VYX_CHECK_RESET(m_depthSurface->GetDesc(&depthDesc));
    // The temporary targets default to 256 x 256 in the back buffer's format. m_tempRS uses the
    // depth surface's format; m_tempRSNoDepth has no depth and is what RenderBloom draws into.
    const UINT width = vyxLib::ParseUInt(GetConfig("TempRSWidth"), 256);
    const UINT height = vyxLib::ParseUInt(GetConfig("TempRSHeight"), 256);
    VYX_CHECK_RESET(D3DXCreateRenderToSurface(device, width, height, desc.Format, TRUE, depthDesc.Format, &m_tempRS));
    VYX_CHECK_RESET(
        D3DXCreateRenderToSurface(device, width, height, desc.Format, FALSE, D3DFMT_UNKNOWN, &m_tempRSNoDepth));

    // Without the quad or the texture the frame switches the bloom off.
    CreateQuad(device);
    CreateTempTexture(device);
    // The dynamic buffers get the usage that GetVBUsage works out from the config and the creation
    // flags.
    m_dynamicVBs.Create(device, GetVBUsage());
    return true;
}

void CEngine::CreateQuad(IDirect3DDevice8* device) {
    // m_quad stays null when creation fails; ReadPostEffectSettings then sets bloom to 0.
    if (FAILED(device->CreateVertexBuffer(sizeof kQuad, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kQuadFVF,
                                          D3DPOOL_DEFAULT, &m_quad)))
        m_quad = nullptr;
    BYTE* data = nullptr;
    if (m_quad && SUCCEEDED(m_quad->Lock(0, sizeof kQuad, &data, 0)) && data) {
        std::memcpy(data, kQuad, sizeof kQuad);
        m_quad->Unlock();
    }
}

// The texture takes the depthless render-to-surface object's size and format, rounded by
// D3DXCheckTextureRequirements. As in CPostEffects::Create, a refused render-target usage is tried
// again with no usage. Without m_tempRSNoDepth nothing is made.
void CEngine::CreateTempTexture(IDirect3DDevice8* device) {
    D3DXRTS_DESC rts{};
    if (!m_tempRSNoDepth || FAILED(m_tempRSNoDepth->GetDesc(&rts))) return;
    UINT width = rts.Width, height = rts.Height, levels = 1;
    D3DFORMAT format = rts.Format;
    DWORD usage = D3DUSAGE_RENDERTARGET;
    if (FAILED(D3DXCheckTextureRequirements(device, &width, &height, &levels, usage, &format, D3DPOOL_DEFAULT))) {
        width = rts.Width, height = rts.Height, levels = 1;
        format = rts.Format;
        usage = 0;
        D3DXCheckTextureRequirements(device, &width, &height, &levels, usage, &format, D3DPOOL_DEFAULT);
    }
    if (FAILED(device->CreateTexture(width, height, 1, usage, format, D3DPOOL_DEFAULT, &m_tempTexture)))
        m_tempTexture = nullptr;
}

// Reads the caps anew, then sets every listed render state and the stage states. A lost device
// ends it with false through VYX_CHECK_RESET, and any other failure throws.
bool CEngine::SetDefaultRenderStates() {
    IDirect3DDevice8* device = m_device;
    if (!device) VYX_THROW_DX(D3DERR_INVALIDCALL);
    VYX_CHECK_RESET(device->GetDeviceCaps(&m_caps));

    D3DDISPLAYMODE mode{};
    VYX_CHECK_RESET(device->GetDisplayMode(&mode));
    // Dithering is on only in a 16-bit display mode (R5G6B5 or X1R5G5B5), and only when the device
    // can dither.
    const bool sixteenBit = mode.Format == D3DFMT_R5G6B5 || mode.Format == D3DFMT_X1R5G5B5;
    const bool dither = sixteenBit && (m_caps.RasterCaps & D3DPRASTERCAPS_DITHER);
    // Software vertex processing becomes a render state only for a device created with it.
    const bool software = (m_creationParams.BehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0;
    const DWORD zero = FloatToDWORD(0.0f);

    const SStateValue renderStates[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},
        {D3DRS_FILLMODE, D3DFILL_SOLID},
        {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRS_LINEPATTERN, 0},
        {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_ALPHATESTENABLE, FALSE},
        {D3DRS_LASTPIXEL, TRUE},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_ALPHAREF, 0},
        {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
        {D3DRS_DITHERENABLE, dither ? DWORD{TRUE} : DWORD{FALSE}},
        {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_FOGENABLE, FALSE},
        {D3DRS_SPECULARENABLE, FALSE},
        {D3DRS_FOGCOLOR, 0},
        {D3DRS_FOGTABLEMODE, D3DFOG_NONE},
        {D3DRS_FOGSTART, zero},
        {D3DRS_FOGEND, zero},
        {D3DRS_FOGDENSITY, zero},
        {D3DRS_EDGEANTIALIAS, FALSE},
        {D3DRS_ZBIAS, 0},
        {D3DRS_RANGEFOGENABLE, FALSE},
        {D3DRS_STENCILENABLE, FALSE},
        {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
        {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
        {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
        {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
        {D3DRS_STENCILREF, 0},
        {D3DRS_STENCILMASK, 0xFFFFFFFF},
        {D3DRS_STENCILWRITEMASK, 0xFFFFFFFF},
        {D3DRS_TEXTUREFACTOR, 0},
        {D3DRS_WRAP0, 0},
        {D3DRS_WRAP1, 0},
        {D3DRS_WRAP2, 0},
        {D3DRS_WRAP3, 0},
        {D3DRS_WRAP4, 0},
        {D3DRS_WRAP5, 0},
        {D3DRS_WRAP6, 0},
        {D3DRS_WRAP7, 0},
        {D3DRS_CLIPPING, TRUE},
        {D3DRS_LIGHTING, FALSE},
        {D3DRS_AMBIENT, 0xFFFFFFFF},
        {D3DRS_FOGVERTEXMODE, D3DFOG_NONE},
        {D3DRS_COLORVERTEX, TRUE},
        {D3DRS_LOCALVIEWER, FALSE},
        {D3DRS_NORMALIZENORMALS, TRUE},
        {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL},
        {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL},
        {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
        {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
        {D3DRS_VERTEXBLEND, D3DVBF_DISABLE},
        {D3DRS_CLIPPLANEENABLE, 0},
        {D3DRS_SOFTWAREVERTEXPROCESSING, software ? DWORD{TRUE} : DWORD{FALSE}},
        {D3DRS_POINTSIZE, FloatToDWORD(1.0f)},
        {D3DRS_POINTSIZE_MIN, zero},
        {D3DRS_POINTSIZE_MAX, FloatToDWORD(m_caps.MaxPointSize)},
        {D3DRS_POINTSPRITEENABLE, FALSE},
        {D3DRS_POINTSCALEENABLE, FALSE},
        {D3DRS_POINTSCALE_A, zero},
        {D3DRS_POINTSCALE_B, zero},
        {D3DRS_POINTSCALE_C, zero},
        {D3DRS_MULTISAMPLEANTIALIAS, FALSE},
        {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFF},
        {D3DRS_PATCHEDGESTYLE, D3DPATCHEDGE_CONTINUOUS},
        {D3DRS_PATCHSEGMENTS, 0},
        {D3DRS_DEBUGMONITORTOKEN, D3DDMT_DISABLE},
        {D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE},
        {D3DRS_COLORWRITEENABLE, 0xF},
        {D3DRS_TWEENFACTOR, zero},
        {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    };
    for (const SStateValue& rs : renderStates)
        VYX_CHECK_RESET(device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(rs.state), rs.value));

    VYX_CHECK_RESET(device->SetTexture(0, nullptr));
    // VYX_CHECK_RESET returns false from the lambda on a lost device, so each use of setStage
    // below is checked and passes the false on.
    const auto setStage = [device](DWORD stage, std::initializer_list<SStateValue> states) -> bool {
        for (const SStateValue& ss : states)
            VYX_CHECK_RESET(
                device->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(ss.state), ss.value));
        return true;
    };
    // Stage 0 takes colour and alpha from the texture. Stages 1 up to MaxTextureBlendStages - 1
    // are disabled, and each reads its own coordinate set.
    if (!setStage(0, {{D3DTSS_COLOROP, D3DTOP_SELECTARG1},
                      {D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
                      {D3DTSS_COLORARG1, D3DTA_TEXTURE},
                      {D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
                      {D3DTSS_COLORARG2, D3DTA_CURRENT},
                      {D3DTSS_ALPHAARG2, D3DTA_CURRENT},
                      {D3DTSS_MINFILTER, D3DTEXF_LINEAR},
                      {D3DTSS_MAGFILTER, D3DTEXF_LINEAR},
                      {D3DTSS_MIPFILTER, D3DTEXF_LINEAR},
                      {D3DTSS_ADDRESSU, D3DTADDRESS_WRAP},
                      {D3DTSS_ADDRESSV, D3DTADDRESS_WRAP},
                      {D3DTSS_ADDRESSW, D3DTADDRESS_WRAP},
                      {D3DTSS_TEXCOORDINDEX, 0},
                      {D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE},
                      {D3DTSS_MIPMAPLODBIAS, zero}}))
        return false;
    for (DWORD stage = 1; stage < m_caps.MaxTextureBlendStages; ++stage) {
        if (!setStage(stage, {{D3DTSS_COLOROP, D3DTOP_DISABLE},
                              {D3DTSS_ALPHAOP, D3DTOP_DISABLE},
                              {D3DTSS_COLORARG1, D3DTA_TEXTURE},
                              {D3DTSS_COLORARG2, D3DTA_CURRENT},
                              {D3DTSS_ALPHAARG1, D3DTA_DIFFUSE},
                              {D3DTSS_ALPHAARG2, D3DTA_CURRENT},
                              {D3DTSS_MINFILTER, D3DTEXF_LINEAR},
                              {D3DTSS_MAGFILTER, D3DTEXF_LINEAR},
                              {D3DTSS_MIPFILTER, D3DTEXF_LINEAR},
                              {D3DTSS_ADDRESSU, D3DTADDRESS_WRAP},
                              {D3DTSS_ADDRESSV, D3DTADDRESS_WRAP},
                              {D3DTSS_ADDRESSW, D3DTADDRESS_WRAP},
                              {D3DTSS_TEXCOORDINDEX, stage},
                              {D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE},
                              {D3DTSS_MIPMAPLODBIAS, zero}}))
            return false;
    }
    const DWORD maxMip = vyxLib::ParseUInt(GetConfig("MaxMipMap"), 0);
    // MaxMipMap limits the top mip level on stages 0 and 1 only; it is 0 when the key is absent.
    if (!setStage(0, {{D3DTSS_MAXMIPLEVEL, maxMip}}) || !setStage(1, {{D3DTSS_MAXMIPLEVEL, maxMip}})) return false;
    // The projection is rebuilt because CreateDeviceObjects has just set the viewport, and with it
    // the aspect.
    SetProjection(m_fov, m_near, m_far);

    device->ShowCursor(FALSE);
    device->SetCursorProperties(0, 0, nullptr);
    return true;
}

// With DynamicVB absent on a software-only device, the result is D3DUSAGE_DYNAMIC |
// D3DUSAGE_SOFTWAREPROCESSING. A device created with both vertex-processing flags gets no software
// usage.
DWORD CEngine::GetVBUsage() const {
    DWORD usage = vyxLib::ParseBool(GetConfig("DynamicVB"), true) ? D3DUSAGE_DYNAMIC : 0;
    const DWORD flags = m_creationParams.BehaviorFlags;
    if ((flags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) && !(flags & D3DCREATE_HARDWARE_VERTEXPROCESSING))
        usage |= D3DUSAGE_SOFTWAREPROCESSING;
    return usage;
}

bool CEngine::IsCompatibilityMode() const { return vyxLib::ToLower(GetConfig("OptimizeFor")) == "compatibility"; }

// The step is (gamma + 0.5) * 256, truncated. Gamma 0.5 gives 256, so entry i is 256 * i and the
// top entry is 65280. Gamma 1.5 gives 512, and entries from i = 128 on clamp to 65535. A
// non-finite gamma is refused with a message.
void CEngine::SetGamma(float gamma) {
    if (!m_device) return;
    if (!std::isfinite(gamma)) {
        m_console->Print("SetGamma: gamma %f refused", static_cast<double>(gamma));
        return;
    }
    D3DGAMMARAMP ramp;
    m_device->GetGammaRamp(&ramp);
    const double step = std::trunc((static_cast<double>(gamma) + 0.5) * 256.0);
    for (int i = 0; i < 256; ++i) {
        // Held at the ends of the range: a ramp that wrapped around would flash the screen.
        const WORD value = static_cast<WORD>(std::clamp(i * step, 0.0, 65535.0));
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = value;
    }
    // D3DSGR_CALIBRATE asks for the ramp to be corrected when a calibrator is installed.
    m_device->SetGammaRamp(D3DSGR_CALIBRATE, &ramp);
}

// Called when TestCooperativeLevel fails. While the device is lost it prints and sleeps 100 ms.
// Once the device can be reset, it evicts, releases the shaders, replaces the VB manager, resets
// with the stored parameters and restores. Any other code is only printed.
void CEngine::HandleLostDevice(HRESULT cooperativeLevel) {
    m_console->Print("%s", DXErrorText(cooperativeLevel));
    if (cooperativeLevel == D3DERR_DEVICELOST) {
        ::Sleep(100);
        return;
    }
    if (cooperativeLevel != D3DERR_DEVICENOTRESET) return;
    // Skipped when the device objects are already evicted.
    if (m_deviceObjectsValid) EvictAll();
    m_shaderManager->ReleaseAll();
    // The VB manager is replaced outright; the old one is destroyed here, before the reset.
    m_vbManager = std::make_unique<CVBManager>();
    // A reset that fails, lost again most often, leaves the device as it was: a later frame retries.
    const HRESULT reset = m_device->Reset(&m_presentParams);
    if (FAILED(reset)) {
        m_console->Print("Reset: %s", DXErrorText(reset));
        return;
    }
    RestoreAll();
}

// ---------------------------------------------------------------------------------------------
// Scripts and materials

void CEngine::RunPrivilegedScript(const char* path) {
    // Runs the file as the console's run command, through the script host.
    CCommandArgs args(std::vector<std::string>{"run", path}, true);
    m_scriptHost->Command(this, COMMAND_ARGS, &args);
}

// True only when main ran to completion; a missing main is reported, and any other result returns
// false.
bool CEngine::RunMainScript() {
    RunPrivilegedScript("scripts\\main.lua");
    const CScriptHost::ECall result = m_scriptHost->CallMain();
    if (result == CScriptHost::ECall::Missing) m_console->Print("Err: scripts\\main.lua defines no function main");
    return result == CScriptHost::ECall::Done;
}

// When Materials.lua defines no default, one is made with a white diffuse and a dim 0.15 ambient,
// for AddLevelMaterial to fall back on.
bool CEngine::LoadMaterials() {
    RunPrivilegedScript("scripts\\Materials.lua");
    if (!FindMaterial("default")) {
        CMaterial* m = GetMaterial("default");
        m->Reset();
        m->colours.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
        m->colours.Ambient = {0.15f, 0.15f, 0.15f, 0.15f};
    }
    return true;
}

CMaterial* CEngine::FindMaterial(const std::string& name) const {
    const auto it = m_materials.find(name);
    return it != m_materials.end() ? it->second.Get() : nullptr;
}

// A new name gets an empty material. The map's CRef holds the reference, so the pointer returned
// lives until the map drops it, for example in ClearMaterials.
CMaterial* CEngine::GetMaterial(const std::string& name) {
    auto& slot = m_materials[name];
    if (!slot) slot = new CMaterial();
    return slot;
}

void CEngine::ClearMaterials() { m_materials.clear(); }

// Resets every material in place, so the pointers held elsewhere stay valid.
void CEngine::ResetMaterials() {
    for (const auto& [name, material] : m_materials)
        if (material) material->Reset();
}

// ---------------------------------------------------------------------------------------------
// Textures

bool CEngine::LoadTexture(const std::string& folder, const std::string& name, UINT levels, D3DFORMAT format) {
    // A name already registered returns true without reading the folder, so the first folder a
    // name is loaded from is the one kept.
    if (name.empty()) return false;
    if (FindTexture(name)) return true;
    // Drawing asks for its textures every frame: a refused name is logged once, not every frame.
    const std::string path = folder + name;
    if (m_refusedTextures.contains(path)) return false;
    // Refused paths are remembered as folder plus name, so the same name from another folder is
    // checked anew.
    if (!vyxPlatform::CPathResolver::Admits(path)) {
        m_refusedTextures.insert(path);
        return false;
    }
    // "video" and at most one more character: a dynamic texture that video playback fills.
    if (name.size() <= 6 && name.starts_with("video")) {
        const UINT width = vyxLib::ParseUInt(GetConfig("VideoTextureWidth"), 512);
        const UINT height = vyxLib::ParseUInt(GetConfig("VideoTextureHeight"), 256);
        // "video1" qualifies and is made 512 x 256 by default; "video12" has seven characters and
        // is read as a file.
        return RegisterTexture(new CTexture(name, width, height));
    }
    const CTextureRef texture(new CTexture(folder, name, levels, format));
    // A render-to-texture target draws its own picture: it needs no file of its name.
    const CMaterial* target = FindMaterial(name);
    // A texture whose file gave nothing is kept only when a material of the same name renders to
    // texture.
    if (texture->IsEmpty() && !(target && target->renderToTexture)) return false;
    return RegisterTexture(texture);
}

// The entry goes under the texture's own name, not the name that was asked for.
bool CEngine::RegisterTexture(CTexture* texture) {
    if (!texture) return false;
    // A texture that held the name before lives on in whatever still holds it.
    m_textures[texture->GetName()] = texture;
    return true;
}

CTexture* CEngine::FindTexture(const std::string& name) const {
    const auto it = m_textures.find(name);
    return it != m_textures.end() ? it->second.Get() : nullptr;
}

CTexture* CEngine::FindEngineTexture(const std::string& folder, const std::string& name) {
    CTexture* texture = FindTexture(name);
    if (!texture) WarnMissingTexture(folder, name);
    return texture;
}

void CEngine::WarnMissingTexture(const std::string& folder, const std::string& name) {
    std::string file = folder.starts_with(".\\") ? folder.substr(2) : folder;
    file += name;
    if (m_missingTextures.insert(file).second) vyxLib::LogPrint("Warning: engine texture [%s] not found", file.c_str());
}

void CEngine::UnuseTexture(const std::string& name) {
    // A model still showing the texture shows the new file too, as the next ScrRect of the name does.
    CTexture::RereadNamed(name);
    const auto it = m_textures.find(name);
    if (it == m_textures.end()) return;
    // Evicted before it leaves the map, whatever else still holds it.
    if (it->second) it->second->OnEvict();
    m_textures.erase(it);
}

// Refuses null arguments and a name the level already has. The stages are queued into the level as
// an owned object and given the material named by their first texture, lowercased, or default: a
// texture Brick.bmp looks up the material brick.bmp.
bool CEngine::AddLevelMaterial(CTextureStages* stages, CLevel* level, const std::string& name) {
    if (!stages || !level || level->FindMaterial(name)) return false;
    AddObject(stages, level, true);
    level->AddMaterial(name, stages);
    CMaterial* material = FindMaterial(vyxLib::ToLower(stages->GetTextureName(0)));
    stages->SetMaterial(material ? material : FindMaterial("default"));
    // A template loaded into a running level would otherwise draw untextured until the next reset.
    if (m_deviceObjectsValid) stages->OnReset(m_device, this);
    return true;
}

// Index -1 means no material and leaves the device as it is. Modes 0 and 1 apply the current
// level's material at that index, with c passed only in mode 1; an index that gives no stages
// applies nothing. Any other mode unbinds stage 0's texture and disables its colour and alpha.
bool CEngine::ApplyLevelMaterial(IDirect3DDevice8* device, std::int16_t index, int mode, int b, int c) {
    if (index == -1) return true;
    if (mode == 0 || mode == 1) {
        CTextureStages* stages = m_level ? m_level->GetMaterialAt(index) : nullptr;
        if (stages) stages->Apply(device, mode, b, mode == 1 ? c : 0);
        return true;
    }
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The frame

bool CEngine::Update(CEngine* engine) {
    // The frame's order: lights cleared, screen and scripts updated, free-fly view, the level,
    // mouse-button events, sound, and then the total time.
    if (m_lightManager) m_lightManager->Clear();
    m_screen->Update(this);
    m_scriptHost->Update(this);
    if (m_freeFly) UpdateFreeFly();
    if (m_level) UpdateLevel(m_level);
    const int word = GetMouseButtons();
    // With bit 0x100 set, OnBtnDown gets the word with the 0x63C bits cleared, and the stored word
    // drops those bits as well.
    if (word & 0x100) {
        m_scriptHost->CallGlobalWithNumber("OnBtnDown", word & ~0x63C);
    }
    m_mouseButtons = word & ~0x63C;
    if (m_soundSystem && m_soundSystem->IsUpdatable()) m_soundSystem->Update(this);
    // Paused frames do not add to the total time.
    if (!m_paused) m_totalTime += m_frameTime;
    return true;
}

// With the right button held and Backspace not held, the mouse turns the view by its movement
// divided by 180: a movement of 90 takes 0.5 off the yaw.
void CEngine::UpdateFreeFly() {
    const auto held = [](int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; };
    if (!held(VK_BACK) && held(VK_RBUTTON)) {
        m_freeFlyYaw -= static_cast<float>(m_mouseDX) / 180.0f;
        m_freeFlyPitch -= static_cast<float>(m_mouseDY) / 180.0f;
    }
    const Matrix4D rotation = Matrix4D::RotationY(m_freeFlyYaw) * Matrix4D::RotationX(m_freeFlyPitch);
    // A step per update, not per second: the speed follows the frame rate.
    float step = static_cast<float>(std::atof(GetConfig("FlySpeed").c_str()));
    // std::atof gives 0 for a missing FlySpeed, so the camera can then only turn.
    if (held(VK_SHIFT)) step *= 10.0f;
    const Vector3D forward(rotation(0, 2), rotation(1, 2), rotation(2, 2));
    const Vector3D side(rotation(0, 0), rotation(1, 0), rotation(2, 0));
    // m_freeFlyPos holds the negated camera position, so taking forward away from it moves the
    // camera forward.
    if (held(VK_UP)) {
        m_freeFlyPos -= forward * step;
    } else if (held(VK_DOWN)) {
        m_freeFlyPos += forward * step;
    }
    if (held(VK_LEFT)) {
        m_freeFlyPos += side * step;
    } else if (held(VK_RIGHT)) {
        m_freeFlyPos -= side * step;
    }
    SetMatrix(MATRIX_VIEW, Matrix4D::Translation(m_freeFlyPos) * rotation);
}

// Updates the managers, water, sky and weather, and hands the sun's direction and colour to the
// shadow manager. It then runs the level's _Update hook, advances the level time, applies the
// queued additions and removals, and updates the objects.
void CEngine::UpdateLevel(CLevel* level) {
    if (m_shadowManager) m_shadowManager->Update(this);
    if (m_lightManager) m_lightManager->Update(this);
    if (CWater* water = level->GetWater()) water->Update(this);
    if (m_skyOn) m_skyDome->Update(this);
    if (m_weather && m_weatherOn) m_weather->Update(this);
    if (m_skyOn && m_shadowManager) {
        Vector3D sun;
        kivMath::Vector4D colour;
        // The light direction points opposite the sun direction.
        m_shadowManager->SetLightDirection(-m_skyDome->GetSunDirection(sun));
        m_shadowManager->SetLightColor(m_skyDome->GetSunColor(colour));
    }
    // A level with the stem town calls the global _town_Update.
    CallLevelHook(level, "_Update", nullptr);
    // The hook may have switched or unloaded the level.
    level = m_level;
    if (!level) return;
    if (!m_paused) level->AdvanceTime(m_frameTime);
    // Queued additions and removals are applied before the loop, so the count taken below matches
    // the list.
    level->FlushPending(this);
    // The entries of the list as the loop starts: an object's update may insert objects, which
    // join the list at once and are updated from the next frame (removals wait for the flush).
    const size_t count = level->GetObjectCount();
    for (size_t i = 0; i < count && i < level->GetObjectCount(); ++i) {
        CEngineObject* object = level->GetObjectAt(i);
        // While paused, only the objects that support pause mode are updated.
        if (!object->IsUpdatable()) continue;
        if (!m_paused || object->IsSupportPauseMode()) object->Update(this);
    }
}

// Returns 0 while rendering is off. Sky, weather and sun light are drawn, except in a reflection
// pass without WaterRefl, and m_renderReturnsZero stops right after them. Then a reflection pass
// draws the statics only with WaterReflectCity, a skipped normal pass draws the statics and the
// reflection list, and otherwise the normal pass runs.
int CEngine::Render(IDirect3DDevice8* device, CEngine* engine) {
    if (!m_renderingOn) return 0;
    // Each render's first lock of a buffer discards: the driver hands out fresh memory.
    m_dynamicVBs.SetDiscardNext();
    m_caustics = vyxLib::ParseBool(GetConfig("Caustics"), true);
    const bool waterRefl = vyxLib::ParseBool(GetConfig("WaterRefl"), false);
    // The main projection becomes current first, since an earlier pass may have left the second
    // one set.
    m_projection = m_mainProjection;
    UpdateFrustum();

    const int below = IsBelowWater() ? 1 : 0;
    if (!(m_reflectionPass && !waterRefl)) {
        if (m_skyOn) m_skyDome->Render(device, this);
        if (m_weather && m_weatherOn) m_weather->Render(device, this);
        m_skyDome->ApplySunLight(this, device, below);
    }
    if (m_renderReturnsZero) return 0;
    ApplyFogStates(device);
    if (m_reflectionPass) return m_reflectStatic ? RenderStaticAndReflection(device, waterRefl) : 0;
    if (m_skipNormalPass) return RenderStaticAndReflection(device, waterRefl);
    return RenderNormalPass(device, waterRefl);
}

void CEngine::ApplyFogStates(IDirect3DDevice8* device) {
    constexpr DWORD kFogCaps = 0x300100;   // table, W or Z fog
    // Fog stays off when the device has none of those caps or the fog itself is off.
    if (!(m_caps.RasterCaps & kFogCaps) || !m_fog.on) {
        device->SetRenderState(D3DRS_FOGENABLE, FALSE);
        return;
    }
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGCOLOR,
                           D3DCOLOR_ARGB(255, ColourByte(m_fog.r), ColourByte(m_fog.g), ColourByte(m_fog.b)));
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    device->SetRenderState(D3DRS_FOGSTART, FloatToDWORD(m_fog.start));
    device->SetRenderState(D3DRS_FOGEND, FloatToDWORD(m_fog.end));
    device->SetRenderState(D3DRS_FOGDENSITY, FloatToDWORD(m_fog.density));
}

namespace {
// The first cache lines of an object: its header, flags and transforms, and all of a model (about 1 KiB).
void PrefetchObject(const CEngineObject* object) {
    // 1152 bytes in 64-byte steps: 18 prefetch hints.
    const char* bytes = reinterpret_cast<const char*>(object);
    for (std::size_t line = 0; line < 1152; line += 64) __builtin_prefetch(bytes + line);
}
}  // namespace

// The order: water seen from above, drawn with the pulled-back projection; every object of the
// render list; projected shadow decals; water seen from below; sorted triangles; caustics; the
// level's deferred drawing; and the debug lines.
int CEngine::RenderNormalPass(IDirect3DDevice8* device, bool waterRefl) {
    if (!m_level) return 0;
    CWater* water = m_level->GetWater();
    const bool below = water && water->IsBelow();
    // A negative result from a draw counts as 0.
    const auto add = [](int& total, int result) { total += std::max(0, result); };
    int drawn = 0;
    // The water's planes stand pulled back, so the surface loses no depth test against the shore.
    if (water && water->IsRenderable() && !below) {
        SetMatrix(MATRIX_PROJECTION, m_secondProjection);
        ApplyTransforms(device);
        add(drawn, water->Render(device, this));
    }
    // Back to the main projection for the objects.
    SetMatrix(MATRIX_PROJECTION, m_mainProjection);
    ApplyTransforms(device);
    // A copy: an object's draw may change renderable flags, which rebuilds the list.
    const std::vector<CEngineObject*> list = m_level->GetRenderList();
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The next object is cold by now (the driver's draw work evicts it): ask for it early.
        if (i + 1 < list.size()) PrefetchObject(list[i + 1]);
        add(drawn, list[i]->Render(device, this));
    }
    if (m_shadowManager) m_shadowManager->ProjectDecals(device, this);
    if (water && water->IsRenderable() && below) {
        SetMatrix(MATRIX_PROJECTION, m_secondProjection);
        ApplyTransforms(device);
        add(drawn, water->Render(device, this));
    }
    add(drawn, m_sortedTriangles.RenderSortedTriangles(device));
    if (water) add(drawn, water->RenderCaustics(device, this));
    add(drawn, m_level->RenderDeferred(device, this));
    RenderDebugLines(device);
    return drawn;
}

// The statics draw only with WaterReflectCity, and only the renderable ones; with WaterRefl the
// whole render list draws as well.
int CEngine::RenderStaticAndReflection(IDirect3DDevice8* device, bool waterRefl) {
    if (!m_level) return 0;
    int drawn = 0;
    if (m_reflectStatic) {
        for (CEngineObject* object : m_level->StaticObjects())
            if (object->IsRenderable()) drawn += std::max(0, object->Render(device, this));
    }
    if (waterRefl) {
        const std::vector<CEngineObject*> list = m_level->GetRenderList();
        for (CEngineObject* object : list) drawn += std::max(0, object->Render(device, this));
    }
    return drawn;
}

// Two vertices for each line; the list is drawn and emptied at the end of the normal pass.
void CEngine::AddDebugLine(const Vector3D& from, const Vector3D& to, D3DCOLOR colour) {
    m_debugLines.push_back({from.x, from.y, from.z, colour});
    m_debugLines.push_back({to.x, to.y, to.z, colour});
}

void CEngine::RenderDebugLines(IDirect3DDevice8* device) {
    // An empty list draws nothing and is only cleared.
    if (m_debugLines.size() < 2) {
        m_debugLines.clear();
        return;
    }
    // The lines show through everything; the depth test goes back to LESSEQUAL, the default,
    // afterwards.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // The lines' own colours, whatever particles, flares or rain left set before them.
    vyxLib::SelectVertexColour(device);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    // Vertices are given in world space, so the world matrix is set to identity and stays that
    // way.
    SetMatrix(MATRIX_WORLD, Matrix4D(1.0f));
    ApplyTransforms(device);
    device->DrawPrimitiveUP(D3DPT_LINELIST, static_cast<UINT>(m_debugLines.size() / 2), m_debugLines.data(),
                            sizeof(SDebugVertex));
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    m_debugLines.clear();
}

void CEngine::AddDrawnObject(CEngineObject* object, const Matrix4D& world) {
    // Grows by 16 entries at a time instead of doubling: a full capacity of 32 goes to 48.
    if (m_drawnObjects.size() == m_drawnObjects.capacity()) m_drawnObjects.reserve(m_drawnObjects.size() + 16);
    m_drawnObjects.emplace_back(object, world);
}

void CEngine::QueueRenderTarget(CTexture* texture) {
    if (texture) m_renderTargets.push_back(texture);
}

bool CEngine::EnableCapture(bool on) {
    m_capture.Enable(*this, on);
    return true;
}

// Any status other than COMMAND_ARGS passes through unchanged. With a level, the word avi toggles
// the capture and returns 1; anything else returns 0.
int CEngine::Command(CEngine* engine, int status, void* argument) {
    if (status != COMMAND_ARGS) return status;
    if (!m_level) return 0;
    const auto* args = static_cast<const CCommandArgs*>(argument);
    if (!args || args->Empty() || args->Word(0) != "avi") return 0;
    EnableCapture(!m_capture.IsCapturing());
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Levels

void CEngine::CallLevelHook(CLevel* level, const char* ending, const double* argument) {
    // The stem town with the ending _SwitchLevel calls _town_SwitchLevel; with an argument, the
    // number is passed to it.
    const std::string function = "_" + level->GetStem() + ending;
    if (argument) {
        m_scriptHost->CallGlobalWithNumber(function.c_str(), *argument);
    } else {
        m_scriptHost->CallGlobal(function.c_str(), 0, 0);
    }
}

bool CEngine::AddObject(CEngineObject* object, CLevel* level, bool owned) {
    if (!object || !level) return false;
    // Only queued: the object joins the level at its next flush.
    level->QueueAddition(object, owned);
    return true;
}

bool CEngine::RemoveObject(CEngineObject* object, CLevel* level) {
    if (!object || !level) return false;
    return level->QueueRemoval(object);
}

// InitialUpdate runs before the level takes the object, and the additions are then flushed, so the
// object is in the list when this returns. With a null level, the unique_ptr deletes the object on
// return.
CEngineObject* CEngine::InsertObject(std::unique_ptr<CEngineObject> object, CLevel* level) {
    if (!object || !level) return nullptr;
    object->InitialUpdate(this, level);
    CEngineObject* added = object.release();   // the level owns it now
    AddObject(added, level, true);
    level->FlushAdditions();
    return added;
}

void CEngine::PrepareJoined(CLevel* level, CEngineObject* object) {
    // A level being entered is restored whole once its scripts have run.
    if (m_deviceObjectsValid && m_device && level == m_level && level == m_restoredLevel)
        object->OnReset(m_device, this);
}

CLevel* CEngine::FindLevel(const std::string& name) const {
    const auto it = m_levels.find(name);
    return it == m_levels.end() ? nullptr : it->second.get();
}

// A name already loaded returns true untouched, and a null name means the empty string. The new
// level gets a water object that does not render, then its initial update.
bool CEngine::LoadEmptyLevel(const char* name) {
    const std::string levelName = name ? name : "";
    if (FindLevel(levelName)) return true;
    auto& slot = m_levels[levelName];
    slot = std::make_unique<CLevel>(this, std::string(), levelName);
    CLevel* level = slot.get();
    m_console->Print("Loading empty level [%s]", levelName.c_str());
    m_console->Print("Initializing loaded objects");
    auto water = std::make_unique<CWater>();
    water->SetRenderable(false);
    level->SetWater(std::move(water));
    InitialUpdate(this, level);
    m_console->Print("Empty level [%s] successfully loaded", levelName.c_str());
    return true;
}

void CEngine::EnableSky(bool on) {
    m_skyOn = on;
    // Games switch the sky on from their loop too: waiting for the next reset would leave it unset.
    if (on && m_deviceObjectsValid && m_device && !m_skyDome->IsRestored()) m_skyDome->OnReset(m_device, this);
}

void CEngine::EnableWeather(bool on) {
    m_weatherOn = on;
    RestoreWeatherIfLive();
}

void CEngine::RestoreWeatherIfLive() {
    if (m_weatherOn && m_weather && m_deviceObjectsValid && m_device && !m_weather->IsRestored())
        m_weather->OnReset(m_device, this);
}

// Flushes the queued objects, updates the sky and weather for the level and then every object,
// replaces the weather with a new one, and initialises the water.
bool CEngine::InitialUpdate(CEngine* engine, CLevel* level) {
    if (!level) return true;
    level->FlushPending(this);
    if (m_skyOn) m_skyDome->InitialUpdate(this, level);
    if (m_weather && m_weatherOn) m_weather->InitialUpdate(this, level);
    std::vector<CEngineObject*> objects;
    // A copy of the list, since an object's initial update may change it.
    for (const CLevel::SEntry& e : level->Objects()) objects.push_back(e.object);
    for (CEngineObject* object : objects) object->InitialUpdate(this, level);
    // The old weather is evicted before it is replaced. The new one is restored at once only if
    // weather is on and the device objects are valid.
    if (m_weather) m_weather->OnEvict();
    m_weather = std::make_unique<CWeather>();
    m_weather->InitialUpdate(this, level);
    RestoreWeatherIfLive();
    if (CWater* water = level->GetWater()) water->InitialUpdate(this, level);
    return true;
}

// Flushes the level, calls its _SwitchLevel hook with 0 and calls each object's SwitchLevel with
// false; changing m_level is left to the caller.
void CEngine::LeaveLevel() {
    CLevel* old = m_level;
    if (!old) return;
    old->FlushPending(this);
    const double leaving = 0;
    CallLevelHook(old, "_SwitchLevel", &leaving);
    for (size_t i = 0; i < old->GetObjectCount(); ++i) old->GetObjectAt(i)->SwitchLevel(this, false);
}

// A level's script runs once, the first time the level is entered. Then its _InitialUpdate hook
// runs, and every template's InitialUpdate for it, each followed by a flush. Everything is evicted
// and then restored for the new level, and a failed restore evicts again. A name that is not
// loaded switches to no level.
bool CEngine::SwitchLevel(const char* name) {
    CLevel* next = FindLevel(name ? name : "");
    LeaveLevel();
    m_level = next;
    if (next) {
        if (!next->IsScriptRun()) {
            next->SetScriptRun();
            // The stem town runs scripts\town.lua.
            const std::string line = "run scripts\\" + next->GetStem() + ".lua";
            m_console->Execute(line.c_str(), true, this);
        }
        CallLevelHook(next, "_InitialUpdate", nullptr);
        next->FlushPending(this);
        for (const auto& [templateName, pmTemplate] : m_templates) pmTemplate->InitialUpdate(this, next);
        next->FlushPending(this);
    }
    EvictAll();
    m_console->SetOpen(false);
    if (!RestoreAll()) EvictAll();
    // Scripts run above may have switched again; only the level still current is entered.
    if (next && m_level == next) {
        const double entering = 1;
        CallLevelHook(next, "_SwitchLevel", &entering);
        for (size_t i = 0; i < next->GetObjectCount(); ++i) next->GetObjectAt(i)->SwitchLevel(this, true);
    }
    return true;
}

// The entry leaves the map before the level is deleted, so a search by name during DeleteLevel no
// longer finds it.
bool CEngine::UnloadLevel(const char* name) {
    const auto it = m_levels.find(name ? name : "");
    if (it == m_levels.end() || !it->second) return false;
    std::unique_ptr<CLevel> level = std::move(it->second);
    m_levels.erase(it);
    DeleteLevel(std::move(level));
    return true;
}

// The dying level is made current for its flush and eviction, so the work done there sees it as
// the level. Afterwards the previous level is current again, or none when it was the one deleted,
// and the device objects are restored for that.
void CEngine::DeleteLevel(std::unique_ptr<CLevel> level) {
    CLevel* previous = m_level;
    m_level = level.get();
    level->FlushPending(this);
    EvictAll();
    m_level = previous == level.get() ? nullptr : previous;
    level.reset();
    RestoreAll();
}

// ProcessLevelRequests applies the switch. Setting the count to 0 makes Frame only clear for the
// next four frames.
void CEngine::RequestSwitchLevel(const char* name) {
    if (!name) return;
    m_framesSinceSwitch = 0;
    m_requestedSwitch = name;
}

void CEngine::RequestUnloadLevel(const char* name) {
    if (!name) return;
    const auto it = m_levels.find(name);
    if (it != m_levels.end() && it->second && it->second.get() != m_level) {
        // Gone at once (a level loaded now under the name is a new one), deleted at the frame's
        // level requests: whoever asked may be in the middle of using one of its objects.
        m_dyingLevels.push_back(std::move(it->second));
        m_levels.erase(it);
        return;
    }
    // The current level, or a name not loaded, is left to ProcessLevelRequests, which calls
    // UnloadLevel; a later request replaces an earlier one.
    m_requestedUnload = name;
}

// The order: levels already detached are deleted, then any pending unload, then any pending
// switch.
bool CEngine::ProcessLevelRequests() {
    std::vector<std::unique_ptr<CLevel>> dying;
    dying.swap(m_dyingLevels);
    for (auto& level : dying) DeleteLevel(std::move(level));
    if (m_requestedUnload) {
        const std::string name = *m_requestedUnload;
        m_requestedUnload.reset();
        UnloadLevel(name.c_str());
    }
    if (!m_requestedSwitch) return true;
    const std::string name = *m_requestedSwitch;
    // The switch still happens (to no level), as asked; the player learns why the scene is gone.
    if (!name.empty() && !FindLevel(name)) m_console->Print("Err: Level [%s] not found", name.c_str());
    SwitchLevel(name.c_str());
    // When the switch could not restore the device objects, the request stays and false is
    // returned, so the switch is tried again.
    if (!m_deviceObjectsValid) return false;
    // A request made during the switch (by the level's scripts) is the next one to apply.
    if (m_requestedSwitch == name) m_requestedSwitch.reset();
    return true;
}

// Two reserved names, OpenAL and Water, give the sound system and the current level's water before
// the level's own objects are searched.
CEngineObject* CEngine::FindObject(const char* name) const {
    if (!name) return nullptr;
    const std::string key = name;
    if (key == "OpenAL") return m_soundSystem.get();
    if (key == "Water") return GetWater();
    if (!m_level) return nullptr;
    return m_level->FindObject(key);
}

CEngineObject* CEngine::HandleToObject(std::uint64_t handle) { return CObjectRegistry::Find(handle); }

// The depth buffer is always cleared, the stencil with stencil shadows, and the colour only when
// the background is cleared.
DWORD CEngine::FrameClearFlags() const {
    DWORD flags = D3DCLEAR_ZBUFFER;
    if (m_stencilShadows) flags |= D3DCLEAR_STENCIL;
    if (m_clearBackground) flags |= D3DCLEAR_TARGET;
    return flags;
}

// While capturing, blur is forced on with alpha 1 - VideoBlur, so a VideoBlur of 0.25 gives 0.75.
// Without blur the alpha is 1. Bloom is 0 unless both the temporary texture and the quad exist.
CPostEffects::SSettings CEngine::ReadPostEffectSettings() {
    CPostEffects::SSettings effects;
    effects.blurAlpha = m_scriptHost->GetGlobalNumber("MBALPHA");
    effects.motionBlur = vyxLib::ParseBool(GetConfig("MotionBlur"), false);
    if (m_capture.IsCapturing()) {
        effects.motionBlur = true;
        effects.blurAlpha = 1.0f - vyxLib::ParseFloat(GetConfig("VideoBlur"), 0.0f);
    }
    if (!effects.motionBlur) effects.blurAlpha = 1.0f;
    effects.bloom = m_tempTexture && m_quad ? m_scriptHost->GetGlobalNumber("BLOOMEFFECT") : 0.0f;
    effects.tv = m_scriptHost->GetGlobalNumber("TVEFFECT");
    return effects;
}

// Needs a level, since m_level is used without a check; Frame calls it only with one.
int CEngine::RenderOffscreenPasses(IDirect3DDevice8* device) {
    int drawn = 0;
    if (m_shadowManager) drawn += std::max(0, m_shadowManager->Render(device, this));
    if (m_lightManager) drawn += std::max(0, m_lightManager->Render(device, this));
    // Swapped out first: a target's Lua function may bind textures, which could queue again.
    std::vector<CTextureRef> targets;
    targets.swap(m_renderTargets);
    for (CTexture* texture : targets) texture->UpdateRenderTarget(device, this);
    // Clearing drops the references that the swap took over.
    targets.clear();
    if (m_renderTargets.empty()) m_renderTargets.swap(targets);   // keeps the capacity

    CWater* water = m_level->GetWater();
    // The reflection is drawn only when the water asked for it, and the request is then cleared.
    if (water && m_waterWantsReflection) {
        RenderWaterReflection(device, water, vyxLib::ParseBool(GetConfig("WaterRefl"), false));
        m_waterWantsReflection = false;
    }
    return drawn;
}

void CEngine::RenderWaterReflection(IDirect3DDevice8* device, CWater* water, bool waterRefl) {
    if (waterRefl) {
        water->SetLevel(0.0f);
        ApplyFogStates(device);
    } else {
        // The surface under the camera: the reflection mirrors about the ground the ray meets.
        CIntersectInfo hit;
        const Vector3D from = m_cameraPos, to = m_cameraPos - Vector3D(0.0f, 1000.0f, 0.0f);
        if (m_level->IntersectStaticObjects(this, hit, from, to)) water->SetLevel(hit.point.y);
        device->SetRenderState(D3DRS_FOGENABLE, FALSE);
        device->SetRenderState(D3DRS_FOGCOLOR, 0xFF000000);
        device->SetRenderState(D3DRS_FOGDENSITY, FloatToDWORD(1.0f));
        device->SetRenderState(D3DRS_FOGSTART, FloatToDWORD(50.0f));
        device->SetRenderState(D3DRS_FOGEND, FloatToDWORD(25000.0f));
        device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    }
    // Clockwise culling while the mirrored view draws, because mirroring reverses the winding;
    // afterwards it goes back to the default.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    water->RenderReflection(device, this);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}

// The order: the device test and fill mode; frames that only clear after a switch; the post-effect
// settings and objects; the offscreen passes; the scene into the post texture or onto the back
// buffer; the screen and console; and then either Present or the bloom and the composites.
int CEngine::Frame() {
    // Every frame ends with no sorted triangles, drawn or not, so they never pile up.
    // Nor any drawn object: one may be deleted before the next frame.
    struct SClearSorted {
        CSortedTriangles& triangles;
        std::vector<std::pair<CEngineObject*, Matrix4D>>& drawn;
        ~SClearSorted() {
            triangles.Clear();
            drawn.clear();
        }
    } clearSorted{m_sortedTriangles, m_drawnObjects};
    if (!m_device) return 0;
    IDirect3DDevice8* device = m_device;
    ++m_framesSinceSwitch;
    // A failing cooperative level hands over to HandleLostDevice, and the frame draws nothing.
    const HRESULT coop = device->TestCooperativeLevel();
    if (FAILED(coop)) {
        HandleLostDevice(coop);
        return 0;
    }
    device->SetRenderState(D3DRS_FILLMODE,
                           vyxLib::ParseBool(GetConfig("wire"), false) ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
    m_drawnObjects.clear();
    const DWORD clearFlags = FrameClearFlags();
    // After RequestSwitchLevel the counter runs 1 to 4, and those four frames only clear.
    if (m_framesSinceSwitch <= 4) {
        device->Clear(0, nullptr, clearFlags, 0, 1.0f, 0);
        return 0;
    }

    const CPostEffects::SSettings effects = ReadPostEffectSettings();
    m_scriptHost->CallGlobal("FramePreRender", 0, 0);
    if (!effects.Active()) {
        // With no effect asked for, the texture and its objects are freed at once.
        m_postEffects.Release();
    } else if (!m_postEffects.Exists()) {
        // Without them the frame is drawn plainly: the engine's own objects stay as they are.
        D3DSURFACE_DESC depth{};
        if (!m_depthSurface || FAILED(m_depthSurface->GetDesc(&depth))) depth.Format = D3DFMT_D16;
        const bool made = m_postEffects.Create(device, m_viewport, depth.Format);
        // The error prints once for each run of failures, since m_postEffectsFailed stays true
        // until a Create succeeds.
        if (!made && !m_postEffectsFailed)
            m_console->Print("Err: post effects unavailable, the frame is drawn without them");
        m_postEffectsFailed = !made;
    }

    int drawn = 0;
    if (m_level) drawn += RenderOffscreenPasses(device);
    m_sortedTriangles.ClearBatches();

    // When the texture pass cannot begin, the scene goes straight to the back buffer.
    const bool intoTexture = m_postEffects.Exists() && SUCCEEDED(m_postEffects.BeginScene(m_viewport));
    if (!intoTexture) device->BeginScene();
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    const int below = IsBelowWater() ? 1 : 0;
    if (!(m_reflectionPass && !vyxLib::ParseBool(GetConfig("WaterRefl"), false)))
        m_skyDome->ApplySunLight(this, device, below);
    device->Clear(0, nullptr, clearFlags, m_background, 1.0f, 0);
    if (m_level) drawn += std::max(0, Render(device, this));
    device->SetRenderState(D3DRS_ZENABLE, FALSE);

    m_screen->Render(device, this);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // From frame 5 to frame 9 after a switch, the picture is cleared again before the scene ends.
    const bool settling = m_framesSinceSwitch < 10;
    if (!intoTexture) {
        if (settling) device->Clear(0, nullptr, clearFlags, 0, 1.0f, 0);
        m_console->Render(device, this);
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
        return drawn;
    }
    m_console->Render(device, this);
    if (settling) device->Clear(0, nullptr, clearFlags, 0, 1.0f, 0);
    m_postEffects.EndScene();

    // The glow is made from the finished scene texture before the composites draw it.
    if (effects.bloom > 0.0f) drawn += m_postEffects.RenderBloom(device, *this);
    return drawn + Composite(device, effects);
}

// The TV effect binds the bwrender pixel shader, loading it from Shaders/bw.txt on first use, and
// unbinds it afterwards.
int CEngine::Composite(IDirect3DDevice8* device, const CPostEffects::SSettings& effects) {
    const bool tv = effects.tv > 0.0f;
    m_postEffects.PrepareComposite(device);
    if (tv) {
        DWORD shader = m_shaderManager->GetPixelShader("bwrender");
        if (!shader) shader = m_shaderManager->LoadPixelShader("bwrender", device, "Shaders/bw.txt", nullptr);
        device->SetPixelShader(shader);
    }
    const bool capturing = m_capture.IsCapturing();
    // Capture wins over TV, and TV over the plain scene.
    const CPostEffects::EPicture picture = capturing ? CPostEffects::PICTURE_CAPTURE
                                           : tv      ? CPostEffects::PICTURE_TV
                                                     : CPostEffects::PICTURE_SCENE;
    // Each composite blends over the picture before it: twice a frame makes the blur smoother.
    const int passes = tv ? 1 : 2;
    int drawn = 0;
    for (int pass = 0; pass < passes; ++pass) {
        // The first pass clears m_firstComposite, so after that only TV passes are opaque, and
        // every other pass blends at the blur alpha.
        const int alpha = CPostEffects::CompositeAlpha(m_firstComposite, effects);
        m_firstComposite = false;
        device->BeginScene();
        drawn += m_postEffects.DrawComposite(device, *this, picture, static_cast<float>(alpha), effects);
        m_scriptHost->CallGlobal("FrameMBPostRender", 0, 0);
        device->EndScene();
        // One captured frame a frame step, of the finished picture.
        if (capturing && pass == passes - 1) m_capture.CaptureFrame(device, *this);
        // Every pass presents, so without TV a frame presents twice.
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    if (tv) device->SetPixelShader(0);
    return drawn;
}

// ---------------------------------------------------------------------------------------------
// Model templates

namespace {
// The name is pushed as the only argument of template_OnLoad, which returns no results.
void CallTemplateOnLoad(CScriptHost& host, const std::string& name) {
    lua_State* L = host.GetLuaState();
    if (!L) return;
    lua_pushstring(L, name.c_str());
    host.CallGlobal("template_OnLoad", 1, 0);
}
}  // namespace

// For a new name, the template is made and template_OnLoad is called before the file loads. On
// success the template is registered and queued into the level as not owned, since m_templates
// owns it. A known name is queued into a level only once, and template_OnLoad runs again for that
// level.
CPMTemplate* CEngine::LoadTemplate(const std::string& name, CLevel* level, int optionA, int optionB, bool flagC,
                                   bool flagD, const std::string& requester) {
    if (!level) return nullptr;
    const auto found = m_templates.find(name);
    if (found == m_templates.end() || !found->second) {
        auto tmpl = std::make_unique<CPMTemplate>(name);
        tmpl->SetSeparateMaterialBatches(flagC);
        tmpl->SetRecenter(flagD);
        CallTemplateOnLoad(*m_scriptHost, name);
        const std::string file = name + ".pm";
        if (!tmpl->Load(level, file.c_str(), this, optionA, optionB != 0)) {
            if (requester.empty()) m_console->Print("Warning: Can't load template [%s]", name.c_str());
            else m_console->Print("Warning: Can't load template [%s], asked for by %s", name.c_str(), requester.c_str());
            return nullptr;
        }
        auto& slot = m_templates[name];
        // template_OnLoad may have loaded the name itself; the registered one stays, it may be queued.
        if (slot) return LoadTemplate(name, level, optionA, optionB, flagC, flagD);
        CPMTemplate* loaded = tmpl.get();
        slot = std::move(tmpl);
        AddObject(loaded, level, false);
        return loaded;
    }
    CPMTemplate* tmpl = found->second.get();
    // Once per level: a second entry would get every call twice.
    if (!level->Contains(tmpl) && !level->IsQueuedForAddition(tmpl)) {
        AddObject(tmpl, level, false);
        CallTemplateOnLoad(*m_scriptHost, name);
    }
    return tmpl;
}
