#include "engine/vyxScene.h"

#include <cstdio>

#include "content/vyxMaterial.h"
#include "engine/vyxCommandArgs.h"
#include "engine/vyxConfigParsers.h"
#include "engine/vyxConsole.h"
#include "engine/vyxErrors.h"
#include "engine/vyxKeyCombos.h"
#include "engine/vyxShaderManager.h"
#include "engine/vyxStringUtil.h"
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
    EvictAll();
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

float CEngine::GetLevelTime() const { return 0.0f; }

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
    OnEvict();
    m_deviceObjectsValid = false;
    return true;
}

bool CEngine::RestoreAll() {
    if (!OnReset(m_device, this)) return false;
    m_deviceObjectsValid = true;
    return true;
}

bool CEngine::OnEvict() {
    m_scriptHost.CallGlobal("OnEvict", 0, 0);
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
    const int word = GetMouseButtons();
    if (word & 0x100) {
        m_scriptHost.CallGlobalWithNumber("OnBtnDown", word & ~0x63C);
    }
    m_mouseButtons = word & ~0x63C;
    if (!m_paused) m_totalTime += m_frameTime;
    return true;
}

int CEngine::Render(IDirect3DDevice8* device, CEngine* engine) { return 0; }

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
