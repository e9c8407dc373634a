// CEngine: the one engine object. It owns the configuration, the engine core's subsystems, the
// device, the registries, the timing and the mouse state; everything reaches it through
// vyxLib::GetEngine.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/vyxDynamicVBSet.h"
#include "engine/vyxEngineObject.h"
#include "engine/vyxFrameCapture.h"
#include "engine/vyxFrustum.h"
#include "engine/vyxPostEffects.h"
#include "engine/vyxRefCounted.h"
#include "engine/vyxSortedTriangles.h"
#include "math/vyxMath.h"
#include "platform/gfx/vyxD3D8.h"
#include "platform/window/vyxWindows.h"

// The subsystems the engine owns: only vyxScene.cpp, which makes them, sees their classes.
class CConsole;
class CDialogList;
class CMaterial;
class CScreen;
class CScriptHost;
class CSkyDome;
class CStringTable;
class CTexture;
using CMaterialRef = CRef<CMaterial>;
using CTextureRef = CRef<CTexture>;
class CKeyCombos;
class CLightManager;
class CShadowManager;
class CShaderManager;
class CVBManager;
class CTextureStages;
class CPMTemplate;
class CWater;
class CWeather;
struct ID3DXRenderToSurface;

class CEngine : public CEngineObject {
public:
    static constexpr const char* kConfigFile = "Config.ini";

    CEngine();
    ~CEngine() override;
    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;

    // Configuration: every section of the ini file in one map; later sections win.
    bool LoadConfig(const std::string& fileName);
    std::string GetConfig(const std::string& key) const;
    void SetConfig(const std::string& key, const std::string& value);
    // Writes one key back to "Config.ini": into the section that held it, else into `section`.
    bool WriteConfigValue(const std::string& section, const std::string& key, const std::string& value);
    std::vector<std::string> GetConfigKeys() const;

    // Owned subsystems.
    IDirect3DDevice8* GetDevice() const { return m_device; }
    CLevel* GetLevel() const { return m_level; }
    CConsole* GetConsole() const { return m_console.get(); }
    CKeyCombos* GetKeyCombos() const { return m_keyCombos.get(); }
    CShaderManager* GetShaderManager() const { return m_shaderManager.get(); }
    CScriptHost* GetScriptHost() { return m_scriptHost.get(); }
    CScreen* GetScreen() { return m_screen.get(); }
    CSkyDome* GetSkyDome() { return m_skyDome.get(); }
    void EnableSky(bool on) { m_skyOn = on; }
    bool IsSkyEnabled() const { return m_skyOn; }
    CWeather* GetWeather() const { return m_weather.get(); }
    // The texts and dialogues the scripts load with Chat; empty until then.
    CStringTable* GetStringTable() { return m_stringTable.get(); }
    CDialogList* GetDialogList() { return m_dialogList.get(); }
    void EnableWeather(bool on) { m_weatherOn = on; }
    bool IsWeatherEnabled() const { return m_weatherOn; }
    // The current level's water, null without a level or water.
    CWater* GetWater() const;
    // Whether the camera is below the current level's water (false without water).
    bool IsBelowWater() const;
    // The sound system: in no level, updated at the end of each engine update, found as "OpenAL".
    void SetSoundSystem(std::unique_ptr<CEngineObject> system) { m_soundSystem = std::move(system); }
    CEngineObject* GetSoundSystem() const { return m_soundSystem.get(); }

    // Levels. Objects enter and leave a level only through its pending lists.
    bool AddObject(CEngineObject* object, CLevel* level, bool owned);
    bool RemoveObject(CEngineObject* object, CLevel* level);
    // What every Insert* does: the object's initial update, then into the level as owned with the
    // additions applied at once, so the script can use it at once. Removals wait for the frame's
    // flush: the caller may be a callback of an object that is queued for removal.
    CEngineObject* InsertObject(std::unique_ptr<CEngineObject> object, CLevel* level);
    // A level tells of each object that joins it: one joining the level on screen gets its device
    // objects now, as the restore that made the others' has passed.
    void PrepareJoined(CLevel* level, CEngineObject* object);
    bool LoadEmptyLevel(const char* name);
    bool SwitchLevel(const char* name);
    bool UnloadLevel(const char* name);
    void RequestSwitchLevel(const char* name);
    // Another level leaves the map at once and is deleted at the next ProcessLevelRequests; the
    // current one is unloaded there.
    void RequestUnloadLevel(const char* name);
    // Applies the requested unload and switch; false while a switch waits for valid device objects.
    virtual bool ProcessLevelRequests();
    bool InitialUpdate(CEngine* engine, CLevel* level) override;
    CLevel* FindLevel(const std::string& name) const;
    CEngineObject* FindObject(const char* name) const;
    // A handle from a script: the live object it names, else null.
    static CEngineObject* HandleToObject(std::uint64_t handle);
    int GetFramesSinceSwitch() const { return m_framesSinceSwitch; }
    // The template registry; templates join each level that uses them.
    std::map<std::string, std::unique_ptr<CPMTemplate>>& Templates() { return m_templates; }
    // The registered template, loaded from "<name>.pm" under the level's path on first use; it joins
    // the level once (unowned) and the Lua function template_OnLoad hears of each join. Null when
    // the file cannot be loaded (the warning names `requester`, who asked, when given). Options a
    // and b go to CPMTemplate::Load (reserved, build materials); c is separate material batches,
    // d recentring.
    CPMTemplate* LoadTemplate(const std::string& name, CLevel* level, int optionA, int optionB, bool flagC,
                              bool flagD, const std::string& requester = {});

    // Camera and matrices.
    enum EMatrixKind {
        MATRIX_WORLD,
        MATRIX_VIEW,
        MATRIX_INVERSE_VIEW,   // camera to world; its fourth row is the camera position
        MATRIX_PROJECTION,
        MATRIX_CLIPBOARD,      // a spare matrix scripts copy transforms through
        MATRIX_KINDS
    };
    // Throws vyxLib::ErrorInvalidParam for a kind outside the table.
    Matrix4D* GetMatrix(int kind);
    // Null for a kind outside the table: script functions refuse it instead of ending the game.
    Matrix4D* FindMatrix(int kind);
    // Ignores an unknown kind.
    void SetMatrix(int kind, const Matrix4D& matrix);
    void ApplyTransforms(IDirect3DDevice8* device);
    // View x projection into the frustum and the camera position; nothing while the frustum is locked.
    void UpdateFrustum();
    CFrustum* GetFrustum() { return &m_frustum; }
    Vector3D* GetCameraPos() { return &m_cameraPos; }
    void LookAt(const Vector3D& eye, const Vector3D& target, float roll);
    void SetProjection(float fov, float nearPlane, float farPlane);
    const Matrix4D& GetMainProjection() const { return m_mainProjection; }
    const Matrix4D& GetSecondProjection() const { return m_secondProjection; }
    bool IntersectLine(CEngine* engine, CIntersectInfo& hit, const Vector3D& from, const Vector3D& to) override;

    // Camera switches of the console.
    bool ToggleFreeFly();
    bool IsFreeFly() const { return m_freeFly; }
    void SetFrustumLocked(bool locked) { m_frustumLocked = locked; }
    bool IsFrustumLocked() const { return m_frustumLocked; }

    // Timing.
    float GetTime() const { return m_totalTime; }
    float GetLevelTime() const;
    float GetFrameTime() const { return m_frameTime; }
    bool IsPaused() const { return m_paused; }
    void Pause() { m_paused = true; }
    void Resume();
    void SmoothFrameTime(float dt) { m_frameTime += (dt - m_frameTime) * 0.5f; }

    // Mouse and input.
    void SetMousePos(int x, int y) { m_mouseX = x; m_mouseY = y; }
    void GetMousePos(int& x, int& y) const { x = m_mouseX; y = m_mouseY; }
    void SetMouseDelta(int dx, int dy) { m_mouseDX = dx; m_mouseDY = dy; }
    void GetMouseDelta(int& dx, int& dy) const { dx = m_mouseDX; dy = m_mouseDY; }
    int GetMouseButtons() const { return m_inputFrozen ? 0 : m_mouseButtons; }
    int GetRawMouseButtons() const { return m_mouseButtons; }
    // Calls the Lua function OnBtnDown first when a press or wheel bit is set.
    void SetMouseButtons(int word);
    bool IsInputFrozen() const { return m_inputFrozen; }
    void SetInputFrozen(bool frozen) { m_inputFrozen = frozen; }

    // Window handles, kept for the crash path and restarts.
    void SetWindowHandles(HINSTANCE instance, HWND window) { m_instance = instance; m_window = window; }
    HINSTANCE GetInstance() const { return m_instance; }
    HWND GetWindow() const { return m_window; }
    // After a crash: hidden, window hidden, cursor shown.
    void HideWindow();
    bool IsHidden() const { return m_hidden; }

    static std::string GetLightmapMaterialName(int a, int b);

    // Device management. The device's objects are made by RestoreAll, after a creation or reset.
    bool CreateDevice(IDirect3D8* d3d, const D3DPRESENT_PARAMETERS& params, UINT adapter, DWORD flags);
    void ReleaseDevice();
    bool EvictAll();
    // False (objects stay invalid) without a device or when the device is lost again meanwhile.
    bool RestoreAll();
    bool AreDeviceObjectsValid() const { return m_deviceObjectsValid; }
    const D3DVIEWPORT8& GetViewport() const { return m_viewport; }
    const D3DCAPS8& GetCaps() const { return m_caps; }
    // False when the device is lost again; any other failure throws.
    bool SetDefaultRenderStates();
    DWORD GetVBUsage() const;
    bool IsCompatibilityMode() const;
    void SetGamma(float gamma);
    bool IsStencilShadows() const { return m_stencilShadows; }
    bool IsReflectStatic() const { return m_reflectStatic; }
    ID3DXRenderToSurface* GetTempRS() const { return m_tempRS; }
    ID3DXRenderToSurface* GetTempRSNoDepth() const { return m_tempRSNoDepth; }
    IDirect3DTexture8* GetTempTexture() const { return m_tempTexture; }
    // Four XYZ, TEX1 vertices covering clip space at depth 0.5, drawn as a strip with identity
    // transforms: kQuad, in GetQuad and in every other buffer that blurs or copies a whole target.
    struct SQuadVertex {
        float x, y, z, u, v;
    };
    static constexpr DWORD kQuadFVF = D3DFVF_XYZ | D3DFVF_TEX1;
    static constexpr SQuadVertex kQuad[4] = {
        {-1.0f, -1.0f, 0.5f, 0.0f, 1.0f},
        {-1.0f, 1.0f, 0.5f, 0.0f, 0.0f},
        {1.0f, -1.0f, 0.5f, 1.0f, 1.0f},
        {1.0f, 1.0f, 0.5f, 1.0f, 0.0f},
    };
    IDirect3DVertexBuffer8* GetQuad() const { return m_quad; }
    CDynamicVBSet& DynamicVBs() { return m_dynamicVBs; }
    // Transparent triangles of the frame, drawn back to front at the end of the normal pass.
    CSortedTriangles& SortedTriangles() { return m_sortedTriangles; }
    // The transparent triangles of this frame, under the engine's names for the renderers.
    bool ReserveSortedTriangles(int n) { return m_sortedTriangles.ReserveSortedTriangles(n); }
    CSortedTriangles::SVertex* PrepareSortedTriangle(int material, int blendKind, D3DCOLOR textureFactor) {
        return m_sortedTriangles.PrepareSortedTriangle(material, blendKind, textureFactor);
    }
    CSortedTriangles::SVertex* PrepareSortedTexturedTriangle(CTexture* texture, int blendKind,
                                                             D3DCOLOR textureFactor, bool clamp) {
        return m_sortedTriangles.PrepareSortedTexturedTriangle(texture, blendKind, textureFactor, clamp);
    }
    int AddSortedTriangle() { return m_sortedTriangles.AddSortedTriangle(); }
    void CollectSortedTriangles() { m_sortedTriangles.CollectSortedTriangles(); }
    int RenderSortedTriangles(IDirect3DDevice8* device) { return m_sortedTriangles.RenderSortedTriangles(device); }
    void AddStreak(const Vector3D& position, float width, float length, CTexture* texture, int blendKind,
                   D3DCOLOR textureFactor) {
        m_sortedTriangles.AddStreak(position, width, length, texture, blendKind, textureFactor);
    }
    void AddSprite(const Vector3D& position, float size, CTexture* texture, int blendKind, float originU,
                   float originV, D3DCOLOR textureFactor) {
        m_sortedTriangles.AddSprite(position, size, texture, blendKind, originU, originV, textureFactor);
    }
    CLightManager* GetLightManager() const { return m_lightManager.get(); }
    // Made at every restore with MaxDecaledShadows slots, deleted at every eviction.
    CShadowManager* GetShadowManager() const { return m_shadowManager.get(); }
    CVBManager* GetVBManager() const { return m_vbManager.get(); }

    // Scripts and registries.
    //
    // Textures and materials are counted (CTextureRef, CMaterialRef): the registry holds one
    // reference per name, and UnuseTexture, RegisterTexture over a taken name and ClearMaterials
    // drop only that reference. Whatever keeps a texture or material past the current call (a
    // member, a queue, a list of the frame) holds it through a Ref; the plain pointers that
    // FindTexture, FindMaterial and GetMaterial return are good until the next script call. A
    // level material (CTextureStages) is named by its index in the level's table and looked up at
    // each use; a level keeps only its own objects in its lists; anything else names an engine
    // object by its handle (HandleToObject), checked at each use. Objects and levels are deleted
    // only where the frame applies its pending lists and level requests, never under a caller
    // that runs Lua (Destroy and "kill level" wait for those points).
    //
    // Runs scripts\main.lua and its main; false when main is missing or fails (logged).
    bool RunMainScript();
    bool LoadMaterials();
    // The registered material, else a new one with the default values registered under the name.
    CMaterial* GetMaterial(const std::string& name);
    CMaterial* FindMaterial(const std::string& name) const;
    // Empties the registry; level materials keep the materials they link to.
    void ClearMaterials();
    void ResetMaterials();

    // Textures by name (case-sensitive); the map owns them. A name that a script gives and that
    // leads out of the game folder is refused once (logged) and not looked for again.
    bool LoadTexture(const std::string& folder, const std::string& name, UINT levels, D3DFORMAT format);
    bool RegisterTexture(CTexture* texture);
    CTexture* FindTexture(const std::string& name) const;
    // A texture the engine names itself (the sun, the sea's, ...), looked for under `folder`; null,
    // with WarnMissingTexture, when the game folder lacks it.
    CTexture* FindEngineTexture(const std::string& folder, const std::string& name);
    // "Warning: engine texture [<folder><name>] not found", once a run for each file.
    void WarnMissingTexture(const std::string& folder, const std::string& name);
    // Releases the device objects of the texture of that name and drops it from the registry; it
    // is deleted once nothing else holds it, and the next load of the name reads the file again.
    void UnuseTexture(const std::string& name);

    // Level materials: the stages join the level as an owned object, linked to the engine material
    // named by their stage-0 texture in lower case, else to "default". False for a name the level has.
    bool AddLevelMaterial(CTextureStages* stages, CLevel* level, const std::string& name);
    // Mode 0 or 1 applies the current level's material of that index; any other mode draws untextured.
    bool ApplyLevelMaterial(IDirect3DDevice8* device, std::int16_t index, int mode, int b, int c);

    // The frame.
    bool Update(CEngine* engine) override;
    int Render(IDirect3DDevice8* device, CEngine* engine) override;
    int Frame();
    bool OnEvict() override;
    bool OnReset(IDirect3DDevice8* device, CEngine* engine) override;
    int Command(CEngine* engine, int status, void* argument) override;

    void SetBackground(D3DCOLOR colour, bool clear) { m_background = colour; m_clearBackground = clear; }
    D3DCOLOR GetBackground() const { return m_background; }
    bool IsClearBackground() const { return m_clearBackground; }

    struct SFog {
        bool on = false;
        float start = 5.0f;
        float end = 20000.0f;
        float density = 1.0f;
        float r = 1.0f, g = 1.0f, b = 1.0f;
    };
    const SFog& GetFog() const { return m_fog; }
    void SetFog(const SFog& fog) { m_fog = fog; }
    // The fog render states from the engine's fog (off when it is off or the device has no fog).
    void ApplyFogStates(IDirect3DDevice8* device);

    // Scene drawing switched by scripts; the water's off-screen passes set the pass flags.
    void SetSceneRender(bool on) { m_renderingOn = on; }
    bool IsSceneRender() const { return m_renderingOn; }
    void SetReflectionPass(bool on) { m_reflectionPass = on; }
    bool IsReflectionPass() const { return m_reflectionPass; }
    void SetRenderReturnsZero(bool on) { m_renderReturnsZero = on; }
    bool IsRenderReturnsZero() const { return m_renderReturnsZero; }
    void SetSkipNormalPass(bool on) { m_skipNormalPass = on; }
    bool IsSkipNormalPass() const { return m_skipNormalPass; }
    void SetWaterWantsReflection(bool on) { m_waterWantsReflection = on; }
    bool IsWaterWantsReflection() const { return m_waterWantsReflection; }
    // Read at the start of every render: caustic passes of models and scenes draw while it is on.
    bool IsCaustics() const { return m_caustics; }

    // Lines drawn at the end of the normal pass, then forgotten.
    void AddDebugLine(const Vector3D& from, const Vector3D& to, D3DCOLOR colour);
    void RenderDebugLines(IDirect3DDevice8* device);
    // The model objects drawn in this frame, with the world matrix they were drawn with.
    void AddDrawnObject(CEngineObject* object, const Matrix4D& world);
    const std::vector<std::pair<CEngineObject*, Matrix4D>>& GetDrawnObjects() const { return m_drawnObjects; }
    // A render-to-texture target due for redrawing before this frame's scene.
    void QueueRenderTarget(CTexture* texture);
    bool EnableCapture(bool on);
    bool IsCapturing() const { return m_capture.IsCapturing(); }

private:
    void RunPrivilegedScript(const char* path);
    void CallLevelHook(CLevel* level, const char* ending, const double* argument);
    // The current level is told it is left: its pending lists applied, its hook and objects called.
    void LeaveLevel();
    // Deletes a level taken out of the map, with its objects, between an eviction and a restore.
    void DeleteLevel(std::unique_ptr<CLevel> level);
    void UpdateLevel(CLevel* level);
    D3DFORMAT ChooseDepthFormat(IDirect3DDevice8* device, D3DFORMAT backBufferFormat) const;
    // The engine's own device objects; false when the device is lost again on the way.
    bool CreateDeviceObjects(IDirect3DDevice8* device);
    void CreateQuad(IDirect3DDevice8* device);
    void CreateTempTexture(IDirect3DDevice8* device);
    void ReleaseDeviceObjects();
    // The frame's part while the device is lost: wait, or reset and restore when it can be reset.
    void HandleLostDevice(HRESULT cooperativeLevel);
    DWORD FrameClearFlags() const;
    void UpdateFreeFly();
    CPostEffects::SSettings ReadPostEffectSettings();
    // Shadows, lights, queued render targets and the water's reflection, before the scene.
    int RenderOffscreenPasses(IDirect3DDevice8* device);
    void RenderWaterReflection(IDirect3DDevice8* device, CWater* water, bool waterRefl);
    int RenderNormalPass(IDirect3DDevice8* device, bool waterRefl);
    int RenderStaticAndReflection(IDirect3DDevice8* device, bool waterRefl);
    // The post effects' composites and presents; the frame's drawn count.
    int Composite(IDirect3DDevice8* device, const CPostEffects::SSettings& effects);

    std::unique_ptr<CScriptHost> m_scriptHost;   // first: the Lua state exists before anything calls into it
    std::unique_ptr<CConsole> m_console;
    std::unique_ptr<CScreen> m_screen;
    std::unique_ptr<CKeyCombos> m_keyCombos;
    std::unique_ptr<CShaderManager> m_shaderManager;
    std::unordered_map<std::string, CMaterialRef> m_materials;
    std::map<std::string, CTextureRef> m_textures;
    std::set<std::string> m_refusedTextures;   // folder and name, leading out of the game folder
    std::set<std::string> m_missingTextures;   // engine textures warned about
    std::map<std::string, std::unique_ptr<CPMTemplate>> m_templates;
    std::map<std::string, std::unique_ptr<CLevel>> m_levels;
    // Unloaded levels waiting for the frame's level requests to be deleted.
    std::vector<std::unique_ptr<CLevel>> m_dyingLevels;
    std::unique_ptr<CSkyDome> m_skyDome;
    bool m_skyOn = false;
    std::unique_ptr<CWeather> m_weather;
    bool m_weatherOn = false;
    std::unique_ptr<CStringTable> m_stringTable;
    std::unique_ptr<CDialogList> m_dialogList;
    Matrix4D m_world{1.0f};
    Matrix4D m_view{1.0f};
    Matrix4D m_inverseView{1.0f};
    Matrix4D m_projection{1.0f};
    Matrix4D m_clipboard{1.0f};
    Matrix4D m_mainProjection{1.0f};
    Matrix4D m_secondProjection{1.0f};   // planes pulled back for the water pass
    float m_fov = 60.0f;
    float m_near = 5.0f;
    float m_far = 20000.0f;
    Vector3D m_cameraPos;
    CFrustum m_frustum;
    bool m_frustumLocked = false;
    bool m_freeFly = false;
    float m_freeFlyPitch = 0.0f;
    float m_freeFlyYaw = 0.0f;
    Vector3D m_freeFlyPos;
    SFog m_fog;
    bool m_renderingOn = true;
    bool m_reflectionPass = false;
    bool m_renderReturnsZero = false;
    bool m_skipNormalPass = false;
    bool m_waterWantsReflection = false;
    bool m_caustics = true;

    struct SDebugVertex {
        float x, y, z;
        D3DCOLOR colour;
    };
    std::vector<SDebugVertex> m_debugLines;
    std::vector<std::pair<CEngineObject*, Matrix4D>> m_drawnObjects;
    std::vector<CTextureRef> m_renderTargets;
    CPostEffects m_postEffects;
    bool m_postEffectsFailed = false;   // logged once until they work again
    bool m_firstComposite = true;
    CFrameCapture m_capture;

    float m_frameTime = 0.05f;
    float m_totalTime = 0.0f;
    bool m_paused = false;
    int m_mouseX = 0, m_mouseY = 0, m_mouseDX = 0, m_mouseDY = 0, m_mouseButtons = 0;
    bool m_inputFrozen = false;
    bool m_hidden = false;

    CLevel* m_level = nullptr;
    std::optional<std::string> m_requestedSwitch;
    std::optional<std::string> m_requestedUnload;
    int m_framesSinceSwitch = 0;

    HINSTANCE m_instance = nullptr;
    HWND m_window = nullptr;

    IDirect3DDevice8* m_device = nullptr;
    D3DPRESENT_PARAMETERS m_presentParams{};
    D3DDEVICE_CREATION_PARAMETERS m_creationParams{};
    D3DVIEWPORT8 m_viewport{};
    D3DCAPS8 m_caps{};
    IDirect3DSurface8* m_depthSurface = nullptr;   // the engine's own depth buffer
    ID3DXRenderToSurface* m_tempRS = nullptr;
    ID3DXRenderToSurface* m_tempRSNoDepth = nullptr;
    IDirect3DTexture8* m_tempTexture = nullptr;
    IDirect3DVertexBuffer8* m_quad = nullptr;
    CDynamicVBSet m_dynamicVBs;
    CSortedTriangles m_sortedTriangles{*this};
    std::unique_ptr<CLightManager> m_lightManager;
    std::unique_ptr<CShadowManager> m_shadowManager;
    std::unique_ptr<CVBManager> m_vbManager;
    bool m_deviceObjectsValid = false;
    // The level whose objects the last restore made; null once evicted.
    const CLevel* m_restoredLevel = nullptr;
    bool m_stencilShadows = false;
    bool m_reflectStatic = false;

    D3DCOLOR m_background = 0;
    bool m_clearBackground = false;

    std::unique_ptr<CEngineObject> m_soundSystem;
};

namespace vyxLib {
CEngine* GetEngine();
}
