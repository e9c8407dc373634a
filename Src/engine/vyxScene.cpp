#include "engine/vyxScene.h"

#include <algorithm>
#include <cstdio>

#include "content/vyxMaterial.h"
#include "content/vyxPMTemplate.h"
#include "engine/vyxCommandArgs.h"
#include "engine/vyxConfigParsers.h"
#include "engine/vyxConsole.h"
#include "engine/vyxErrors.h"
#include "engine/vyxKeyCombos.h"
#include "engine/vyxLevel.h"
#include "engine/vyxObjectRegistry.h"
#include "engine/vyxShaderManager.h"
#include "engine/vyxStringUtil.h"
#include "environment/vyxWater.h"
#include "environment/vyxWeather.h"
#include "platform/system/vyxCrashReporter.h"
#include "platform/system/vyxProfile.h"
#include "platform/system/vyxRandom.h"
#include "platform/system/vyxSystem.h"

extern "C" {
#include <lua.h>
}

namespace {
CEngine* g_engine = nullptr;
}

namespace vyxLib {
CEngine* GetEngine() { return g_engine; }
}  // namespace vyxLib

CEngine::CEngine() {
    LoadConfig(kConfigFile);

    m_console = std::make_unique<CConsole>();
    m_console->SetLogging(vyxLib::ParseBool(GetConfig("DoLog"), true));

    g_engine = this;
    m_frameTime = 0.05f;
    // The platform layers report through the one log.
    vyxPlatform::SetSystemLogHook([](const std::string& line) {
        if (CEngine* engine = vyxLib::GetEngine()) engine->GetConsole()->PrintText(line);
    });

    m_shaderManager = std::make_unique<CShaderManager>();
    m_keyCombos = std::make_unique<CKeyCombos>();
    m_console->AddKeyListener(m_keyCombos.get());

    vyxPlatform::CRandom::Seed(GetTickCount());

    m_scriptHost.SetGlobalNumber("MBALPHA", 0.5f);
    m_scriptHost.SetGlobalNumber("TVEFFECT", 0.0f);
    m_scriptHost.SetGlobalNumber("BLOOMEFFECT", 0.0f);

    m_paused = false;
    m_keyCombos->ResetCombos(-1);

    vyxPlatform::CCrashReporter::Install([] {
        if (CEngine* engine = vyxLib::GetEngine()) engine->HideWindow();
    });
}

CEngine::~CEngine() {
    // Leaving without the switch's restore: the window may be gone, and a failing device call
    // throws, which a destructor must not.
    LeaveLevel();
    m_level = nullptr;
    EvictAll();
    m_levels.clear();
    m_templates.clear();
    ClearMaterials();
    ReleaseDevice();
    if (m_console && m_keyCombos) m_console->RemoveKeyListener(m_keyCombos.get());
    m_keyCombos.reset();
    vyxPlatform::CCrashReporter::Install(nullptr);
    vyxPlatform::SetSystemLogHook(nullptr);
    g_engine = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Configuration

bool CEngine::LoadConfig(const std::string& fileName) {
    using vyxPlatform::CProfile;
    std::string path;
    if (!vyxPlatform::GetFullPathName(fileName, path)) return false;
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
    std::string path;
    if (!vyxPlatform::GetFullPathName(kConfigFile, path)) return false;
    // The value must land where the next start reads it: the last section that gives the key a
    // value wins, so write there; a key found nowhere goes into the given section.
    std::string target = section;
    for (const CProfile::SectionEntries& s : CProfile::GetAll(path))
        for (const CProfile::KeyValue& entry : s.keys)
            if (!entry.value.empty() && vyxLib::ToLower(entry.key) == vyxLib::ToLower(key)) target = s.name;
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

bool CEngine::ToggleFreeFly() {
    m_freeFly = !m_freeFly;
    m_console->Print(m_freeFly ? "Free fly enabled" : "Free fly disabled");
    return m_freeFly;
}

void CEngine::Resume() {
    m_paused = false;
    m_keyCombos->ResetCombos(-1);
}

void CEngine::SetMouseButtons(int word) {
    if (word & (0x700 | 0x30)) {
        m_scriptHost.CallGlobalWithNumber("OnBtnDown", word);
    }
    m_mouseButtons = word;
}

void CEngine::HideWindow() {
    m_hidden = true;
    if (m_window) ShowWindow(m_window, SW_HIDE);
    ShowCursor(TRUE);
}

std::string CEngine::GetLightmapMaterialName(int a, int b) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "Mtl-lmap#%08X",
                  static_cast<unsigned>((static_cast<unsigned>(a) << 16) | (static_cast<unsigned>(b) & 0xFFFF)));
    return buf;
}

// ---------------------------------------------------------------------------------------------
// Device management

bool CEngine::CreateDevice(IDirect3D8* d3d, const D3DPRESENT_PARAMETERS& params, UINT adapter, DWORD flags) {
    EvictAll();
    if (m_device) {
        m_device->Release();
        m_device = nullptr;
    }
    m_presentParams = params;
    m_presentParams.EnableAutoDepthStencil = FALSE;
    m_presentParams.AutoDepthStencilFormat = D3DFMT_UNKNOWN;
    IDirect3DDevice8* device = nullptr;
    if (FAILED(d3d->CreateDevice(adapter, D3DDEVTYPE_HAL, m_presentParams.hDeviceWindow, flags, &m_presentParams,
                                 &device)) ||
        !device)
        return false;
    m_device = device;
    const HRESULT hr = m_device->GetCreationParameters(&m_creationParams);
    if (FAILED(hr)) VYX_THROW_DX(hr);
    return true;
}

void CEngine::ReleaseDevice() {
    EvictAll();
    if (m_shaderManager) m_shaderManager->ReleaseAll();
    if (m_device) {
        m_device->Release();
        m_device = nullptr;
    }
}

bool CEngine::EvictAll() {
    for (const auto& [name, level] : m_levels) {
        for (const CLevel::SEntry& e : level->Objects()) e.object->OnEvict();
        if (CWater* water = level->GetWater()) water->OnEvict();
    }
    OnEvict();
    m_deviceObjectsValid = false;
    return true;
}

bool CEngine::RestoreAll() {
    if (!OnReset(m_device, this)) return false;
    if (m_level) {
        m_level->ClearNames();
        for (const CLevel::SEntry& e : m_level->Objects()) {
            e.object->OnReset(m_device, this);
            m_level->RegisterName(e.object);
        }
        if (CWater* water = m_level->GetWater()) water->OnReset(m_device, this);
    }
    m_deviceObjectsValid = true;
    return true;
}

bool CEngine::OnEvict() {
    m_scriptHost.CallGlobal("OnEvict", 0, 0);
    m_skyDome.OnEvict();
    if (m_weather) m_weather->OnEvict();
    if (m_console) m_console->OnEvict();
    if (m_depthSurface) {
        m_depthSurface->Release();
        m_depthSurface = nullptr;
    }
    return true;
}

D3DFORMAT CEngine::ChooseDepthFormat(IDirect3DDevice8* device, D3DFORMAT backBufferFormat) const {
    IDirect3D8* d3d = nullptr;
    if (FAILED(device->GetDirect3D(&d3d)) || !d3d) return D3DFMT_UNKNOWN;
    D3DDISPLAYMODE mode{};
    d3d->GetAdapterDisplayMode(0, &mode);
    std::vector<D3DFORMAT> formats;
    if (m_stencilShadows) formats.push_back(D3DFMT_D24S8);
    for (D3DFORMAT f : {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D16, D3DFMT_D15S1})
        formats.push_back(f);
    D3DFORMAT chosen = D3DFMT_UNKNOWN;
    for (D3DFORMAT f : formats) {
        if (SUCCEEDED(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, mode.Format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, f)) &&
            SUCCEEDED(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, mode.Format, backBufferFormat, f))) {
            chosen = f;
            break;
        }
    }
    d3d->Release();
    return chosen;
}

bool CEngine::OnReset(IDirect3DDevice8* device, CEngine* engine) {
    if (!OnEvict()) return false;
    if (!device) return false;
    m_stencilShadows = vyxLib::ParseBool(GetConfig("StencilShadows"), true);
    m_reflectStatic = vyxLib::ParseBool(GetConfig("WaterReflectCity"), false);
    m_console->Print("There is %uKb of video memory", device->GetAvailableTextureMem() / 1024);

    IDirect3DSurface8* target = nullptr;
    HRESULT hr = device->GetRenderTarget(&target);
    if (FAILED(hr)) VYX_THROW_DX(hr);
    D3DSURFACE_DESC desc{};
    hr = target->GetDesc(&desc);
    target->Release();
    if (FAILED(hr)) VYX_THROW_DX(hr);
    m_viewport = D3DVIEWPORT8{0, 0, desc.Width, desc.Height, 0.0f, 1.0f};

    const D3DFORMAT depthFormat = ChooseDepthFormat(device, desc.Format);
    hr = device->CreateDepthStencilSurface(desc.Width, desc.Height, depthFormat, desc.MultiSampleType, &m_depthSurface);
    if (FAILED(hr)) VYX_THROW_DX(hr);
    hr = device->GetRenderTarget(&target);
    if (FAILED(hr)) VYX_THROW_DX(hr);
    hr = device->SetRenderTarget(target, m_depthSurface);
    target->Release();
    if (FAILED(hr)) VYX_THROW_DX(hr);
    device->SetViewport(&m_viewport);

    m_console->OnReset(device, this);
    m_scriptHost.CallGlobal("OnReset", 0, 0);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Scripts and materials

void CEngine::RunPrivilegedScript(const char* path) {
    CCommandArgs args(std::vector<std::string>{"run", path}, true);
    m_scriptHost.Command(this, COMMAND_ARGS, &args);
}

bool CEngine::RunMainScript() {
    RunPrivilegedScript("scripts\\main.lua");
    m_scriptHost.CallGlobal("main", 0, 0);
    return true;
}

bool CEngine::LoadMaterials() {
    RunPrivilegedScript("scripts\\Materials.lua");
    const auto it = m_materials.find("default");
    if (it == m_materials.end() || !it->second) {
        CMaterial* m = GetMaterial("default", true);
        m->diffuse = {1, 1, 1, 1};
        m->ambient = {0.15f, 0.15f, 0.15f, 0.15f};
        m->specular = {0, 0, 0, 0};
        m->emissive = {0, 0, 0, 0};
        m->power = 0;
    }
    return true;
}

CMaterial* CEngine::GetMaterial(const std::string& name, bool create) {
    auto it = m_materials.find(name);
    if (it != m_materials.end() && it->second) return it->second.get();
    if (!create) return nullptr;
    auto& slot = m_materials[name];
    slot = std::make_unique<CMaterial>();
    return slot.get();
}

void CEngine::ClearMaterials() { m_materials.clear(); }

// ---------------------------------------------------------------------------------------------
// The frame

bool CEngine::Update(CEngine* engine) {
    if (m_level) UpdateLevel(m_level);
    const int word = GetMouseButtons();
    if (word & 0x100) {
        m_scriptHost.CallGlobalWithNumber("OnBtnDown", word & ~0x63C);
    }
    m_mouseButtons = word & ~0x63C;
    if (!m_paused) m_totalTime += m_frameTime;
    return true;
}

void CEngine::UpdateLevel(CLevel* level) {
    if (CWater* water = level->GetWater()) water->Update(this);
    if (m_skyOn) m_skyDome.Update(this);
    if (m_weather && m_weatherOn) m_weather->Update(this);
    CallLevelHook(level, "_Update", nullptr);
    // The hook may have switched or unloaded the level.
    level = m_level;
    if (!level) return;
    if (!m_paused) level->AdvanceTime(m_frameTime);
    level->FlushPending(this);
    // By index: an object's update may insert objects, which grows the list at once.
    for (size_t i = 0; i < level->GetObjectCount(); ++i) {
        CEngineObject* object = level->GetObjectAt(i);
        if (!object->IsUpdatable()) continue;
        if (!m_paused || object->IsSupportPauseMode()) object->Update(this);
    }
}

int CEngine::Render(IDirect3DDevice8* device, CEngine* engine) {
    if (!m_level) return 0;
    int drawn = 0;
    // A copy: an object's draw may change renderable flags, which rebuilds the list.
    const std::vector<CEngineObject*> list = m_level->GetRenderList();
    for (CEngineObject* object : list) drawn += std::max(0, object->Render(device, this));
    drawn += m_level->RenderDeferred(device, this);
    return drawn;
}

// ---------------------------------------------------------------------------------------------
// Levels

void CEngine::CallLevelHook(CLevel* level, const char* ending, const double* argument) {
    const std::string function = "_" + level->GetStem() + ending;
    if (argument) {
        m_scriptHost.CallGlobalWithNumber(function.c_str(), *argument);
    } else {
        m_scriptHost.CallGlobal(function.c_str(), 0, 0);
    }
}

bool CEngine::AddObject(CEngineObject* object, CLevel* level, bool owned) {
    if (!object || !level) return false;
    level->QueueAddition(object, owned);
    return true;
}

bool CEngine::RemoveObject(CEngineObject* object, CLevel* level) {
    if (!object || !level) return false;
    return level->QueueRemoval(object);
}

CLevel* CEngine::FindLevel(const std::string& name) const {
    const auto it = m_levels.find(name);
    return it == m_levels.end() ? nullptr : it->second.get();
}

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

bool CEngine::InitialUpdate(CEngine* engine, CLevel* level) {
    if (!level) return true;
    level->FlushPending(this);
    if (m_skyOn) m_skyDome.InitialUpdate(this, level);
    if (m_weather && m_weatherOn) m_weather->InitialUpdate(this, level);
    std::vector<CEngineObject*> objects;
    for (const CLevel::SEntry& e : level->Objects()) objects.push_back(e.object);
    for (CEngineObject* object : objects) object->InitialUpdate(this, level);
    if (m_weather) m_weather->OnEvict();
    m_weather = std::make_unique<CWeather>();
    m_weather->InitialUpdate(this, level);
    if (CWater* water = level->GetWater()) water->InitialUpdate(this, level);
    return true;
}

void CEngine::LeaveLevel() {
    CLevel* old = m_level;
    if (!old) return;
    old->FlushPending(this);
    const double leaving = 0;
    CallLevelHook(old, "_SwitchLevel", &leaving);
    for (size_t i = 0; i < old->GetObjectCount(); ++i) old->GetObjectAt(i)->SwitchLevel(this, false);
}

bool CEngine::SwitchLevel(const char* name) {
    CLevel* next = FindLevel(name ? name : "");
    LeaveLevel();
    m_level = next;
    if (next) {
        if (!next->IsScriptRun()) {
            next->SetScriptRun();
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

bool CEngine::UnloadLevel(const char* name) {
    const auto it = m_levels.find(name ? name : "");
    if (it == m_levels.end() || !it->second) return false;
    CLevel* level = it->second.get();
    CLevel* previous = m_level;
    m_level = level;
    level->FlushPending(this);
    EvictAll();
    m_level = previous == level ? nullptr : previous;
    m_levels.erase(it);
    RestoreAll();
    return true;
}

void CEngine::RequestSwitchLevel(const char* name) {
    if (!name) return;
    m_framesSinceSwitch = 0;
    m_requestedSwitch = name;
}

void CEngine::RequestUnloadLevel(const char* name) {
    if (!name) return;
    CLevel* level = FindLevel(name);
    if (level && level != m_level) {
        UnloadLevel(name);
        return;
    }
    m_requestedUnload = name;
}

bool CEngine::ProcessLevelRequests() {
    if (m_requestedUnload) {
        const std::string name = *m_requestedUnload;
        m_requestedUnload.reset();
        UnloadLevel(name.c_str());
    }
    if (!m_requestedSwitch) return true;
    const std::string name = *m_requestedSwitch;
    SwitchLevel(name.c_str());
    if (!m_deviceObjectsValid) return false;
    // A request made during the switch (by the level's scripts) is the next one to apply.
    if (m_requestedSwitch == name) m_requestedSwitch.reset();
    return true;
}

CEngineObject* CEngine::FindObject(const char* name) const {
    if (!name) return nullptr;
    const std::string key = name;
    if (key == "OpenAL") return nullptr;   // the sound system joins with the audio subsystem
    if (key == "Water") return GetWater();
    if (!m_level) return nullptr;
    return m_level->FindObject(key);
}

CEngineObject* CEngine::HandleToObject(std::uintptr_t handle) { return CObjectRegistry::Find(handle); }

void CEngine::ClearForPause(IDirect3DDevice8* device) {
    DWORD flags = D3DCLEAR_ZBUFFER;
    if (m_stencilShadows) flags |= D3DCLEAR_STENCIL;
    if (m_clearBackground) flags |= D3DCLEAR_TARGET;
    device->Clear(0, nullptr, flags, 0, 1.0f, 0);
}

int CEngine::Frame() {
    if (!m_device) return 0;
    ++m_framesSinceSwitch;
    const HRESULT coop = m_device->TestCooperativeLevel();
    if (FAILED(coop)) {
        if (coop == D3DERR_DEVICELOST) {
            ::Sleep(100);
        } else if (coop == D3DERR_DEVICENOTRESET) {
            if (m_deviceObjectsValid) EvictAll();
            m_shaderManager->ReleaseAll();
            if (SUCCEEDED(m_device->Reset(&m_presentParams))) RestoreAll();
        }
        return 0;
    }
    if (m_framesSinceSwitch <= 4) {
        ClearForPause(m_device);
        return 0;
    }
    m_scriptHost.CallGlobal("FramePreRender", 0, 0);

    m_device->BeginScene();
    DWORD flags = D3DCLEAR_ZBUFFER;
    if (m_stencilShadows) flags |= D3DCLEAR_STENCIL;
    if (m_clearBackground) flags |= D3DCLEAR_TARGET;
    m_device->Clear(0, nullptr, flags, m_background, 1.0f, 0);
    int drawn = 0;
    if (m_level) drawn += Render(m_device, this);
    if (m_framesSinceSwitch < 10) m_device->Clear(0, nullptr, flags, 0, 1.0f, 0);
    m_console->Render(m_device, this);
    m_device->EndScene();
    m_device->Present(nullptr, nullptr, nullptr, nullptr);
    return drawn;
}
