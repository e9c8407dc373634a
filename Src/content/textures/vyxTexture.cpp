/*
 * Keeps each texture's source (a whole image file's bytes, a size for a dynamic texture, or a
 * material's render settings) and builds its Direct3D objects lazily. m_bind holds the step a bind
 * runs: BindCreate calls Create and then binds again through the step Create chose (BindPlain,
 * BindCube or BindFailed). OnEvict releases the device objects and sets the step back to
 * BindCreate, so the next bind rebuilds from the kept bytes. Every constructed texture joins a
 * static set that EvictAll and RereadNamed walk. Render targets count down once a frame while
 * bound and queue themselves on the engine, which later calls UpdateRenderTarget to run their Lua
 * function.
 */
#include "content/textures/vyxTexture.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>
#include <algorithm>

#include "content/textures/vyxMaterial.h"
#include "engine/vyxErrors.h"
#include "engine/vyxLog.h"
#include "engine/vyxReleaseInterface.h"
#include "engine/vyxScene.h"
#include "files/vyxVirtualFile.h"
#include "screen/vyxScreen.h"
#include "screen/vyxScreenItem.h"
#include "script/host/vyxScriptHost.h"

extern "C" {
#include <lua.h>
}

// Logs the HRESULT with this source's name, the line of the use and the build date and time.
#define VYX_TEXTURE_ERROR(hr) vyxLib::LogError((hr), vyxLib::SourceName(__FILE__), __LINE__, __DATE__, __TIME__)

namespace {

// In search order; for each, the loose file first, then the archives. So the extension beats the
// place: an archived ".dds" wins over a loose ".tga".
constexpr const char* kExtensions[] = {".dds", ".tga", ".bmp", ".png", ".jpg", ".dib"};

// Only a DDS file with the cube-map capability holds a cube; asking the cube loader about any
// other file would decode it twice.
bool IsCubeFile(const vyxLib::EntryBytes& data) {
    // kCaps2 is the offset of the caps2 word counted from the start of the file, past the
    // four-byte "DDS " tag; a file too short to hold that word is never a cube.
    constexpr size_t kCaps2 = 4 + 108;
    constexpr std::uint32_t kCubeMap = 0x200;
    if (data.size() < kCaps2 + 4 || std::memcmp(data.data(), "DDS ", 4) != 0) return false;
    std::uint32_t caps2;
    std::memcpy(&caps2, data.data() + kCaps2, sizeof caps2);
    return (caps2 & kCubeMap) != 0;
}

// Every texture alive: a device reset must reach those that left the registry but are still held.
std::unordered_set<CTexture*>& LiveTextures() {
    // A function-local static is built at its first use, so any texture constructed at any time
    // finds the set; each constructor inserts and the destructor erases.
    static std::unordered_set<CTexture*> textures;
    return textures;
}

}  // namespace

// The file is read here, so IsEmpty answers at once; the device objects wait for the first bind,
// since m_bind starts at BindCreate.
CTexture::CTexture(const std::string& folder, const std::string& name, UINT levels, D3DFORMAT format)
    : m_folder(folder), m_name(name), m_levels(levels) {
    LiveTextures().insert(this);
    Load();
    m_format = format;
}

// No file: each Create after an eviction makes a new one-level dynamic texture of the stored size
// in the default pool.
CTexture::CTexture(const std::string& name, UINT width, UINT height)
    : m_name(name), m_format(D3DFMT_A8R8G8B8), m_dynamic(true), m_width(width), m_height(height) {
    LiveTextures().insert(this);
}

// BindNone holds only until the first OnEvict (EvictAll reaches every live texture), which sets
// BindCreate as for every other texture.
CTexture::CTexture(const std::string& name) : m_bind(&CTexture::BindNone), m_name(name) {
    LiveTextures().insert(this);
}

// The AddRef balances the release OnEvict makes on m_texture; a null texture leaves a wrapper with
// no device object, whose BindPlain clears the stage.
CTexture::CTexture(IDirect3DTexture8* texture) : m_bind(&CTexture::BindPlain) {
    LiveTextures().insert(this);
    if (!texture) return;
    texture->AddRef();
    m_texture = texture;
    texture->GetLevelDesc(0, &m_levelDesc);
    m_width = m_levelDesc.Width;
    m_height = m_levelDesc.Height;
    m_levels = texture->GetLevelCount();
}

CTexture::~CTexture() {
    LiveTextures().erase(this);
    OnEvict();
    m_data.clear();
    m_bind = nullptr;
}

// After BindCreate succeeds it dispatches here again, now reaching the step Create stored, so one
// call builds and binds.
bool CTexture::Bind(IDirect3DDevice8* device, DWORD stage) { return (this->*m_bind)(device, stage); }

bool CTexture::ReadFile(const std::string& path) {
    // A loose file that cannot be read whole (an empty one too) still ends this extension's search:
    // it hides the archives' file of the same name.
    if (CVirtualFile::ReadWhole(path.c_str(), m_data) && !m_data.empty()) return true;
    m_data.clear();
    return false;
}

// Evicts first, so no device object outlives the bytes it was built from. Example: folder "tex/"
// and name "rock" try "tex/rock.dds", then "tex/rock.tga", and so on; false when no extension gave
// bytes.
bool CTexture::Load() {
    OnEvict();
    m_data.clear();
    for (const char* extension : kExtensions)
        if (ReadFile(m_folder + m_name + extension)) break;
    return !m_data.empty();
}

// Load clears m_data before searching, so the old bytes are swapped aside first and swapped back
// when the file is gone; the flag is dropped either way, so a failed reread is not retried.
void CTexture::RereadIfAsked() {
    if (!m_reread) return;
    m_reread = false;
    vyxLib::EntryBytes previous;
    previous.swap(m_data);
    if (!Load()) m_data.swap(previous);
}

// Always true. Resetting the step to BindCreate is what makes the next bind rebuild.
bool CTexture::OnEvict() {
    vyxLib::ReleaseInterface(m_rts);
    vyxLib::ReleaseInterface(m_texture);
    vyxLib::ReleaseInterface(m_cubeTexture);
    m_bind = &CTexture::BindCreate;
    return true;
}

void CTexture::EvictAll() {
    for (CTexture* texture : LiveTextures()) texture->OnEvict();
}

// Only textures that already hold bytes are marked; one whose file was never found keeps no bytes
// and is skipped. The reading itself waits for that texture's next Create.
void CTexture::RereadNamed(const std::string& name) {
    for (CTexture* texture : LiveTextures()) {
        if (texture->m_name != name || texture->m_dynamic || texture->m_data.empty()) continue;
        texture->OnEvict();
        texture->m_reread = true;
    }
}

// Without an engine, Create fails before choosing a step, so m_bind stays BindCreate and the next
// bind tries again. The reread comes before building so the new bytes are the ones used.
bool CTexture::Create(IDirect3DDevice8* device) {
    OnEvict();
    CEngine* engine = vyxLib::GetEngine();
    if (!engine) return false;
    RereadIfAsked();
    errno = 0;

    if (m_dynamic) {
        const HRESULT hr = D3DXCreateTexture(device, m_width, m_height, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8,
                                             D3DPOOL_DEFAULT, &m_texture);
        if (FAILED(hr)) {
            VYX_TEXTURE_ERROR(hr);
            m_bind = &CTexture::BindFailed;
            return false;
        }
        m_bind = &CTexture::BindPlain;
        return true;
    }

    // The material is looked up by the texture's own name at every Create, so a change to
    // renderToTexture takes effect after the next eviction.
    const CMaterial* material = m_name.empty() ? nullptr : engine->FindMaterial(m_name);
    m_renderTarget = material && material->renderToTexture;
    if (m_renderTarget) {
        if (!CreateRenderTarget(device, *material)) {
            OnEvict();
            m_bind = &CTexture::BindFailed;
            return false;
        }
        m_bind = &CTexture::BindPlain;
        return true;
    }

    // A wrapper after a reset: its owner makes a new one.
    if (m_name.empty()) {
        m_bind = &CTexture::BindPlain;
        return true;
    }

    // Compatibility mode builds in the managed pool; otherwise the default pool.
    const D3DPOOL pool = engine->IsCompatibilityMode() ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT;
    if (!CreateFromData(engine, device, m_levels, m_format, pool)) {
        OnEvict();
        m_bind = &CTexture::BindFailed;
        return false;
    }
    m_bind = m_cubeTexture ? &CTexture::BindCube : &CTexture::BindPlain;
    return true;
}

bool CTexture::CreateFromData(CEngine* engine, IDirect3DDevice8* device, UINT levels, D3DFORMAT format,
                              D3DPOOL pool) {
    // hr starts failed, so a file that is not a cube goes straight to the 2D loader; a cube file
    // the cube loader rejects is tried as a 2D texture too. The file's own size is used and the
    // levels come from the caller.
    if (m_data.empty()) return false;
    const UINT size = static_cast<UINT>(m_data.size());
    HRESULT hr = D3DERR_INVALIDCALL;
    if (IsCubeFile(m_data))
        hr = D3DXCreateCubeTextureFromFileInMemoryEx(device, m_data.data(), size, D3DX_DEFAULT, levels, 0, format,
                                                     pool, D3DX_DEFAULT, D3DX_DEFAULT, 0, &m_imageInfo, nullptr,
                                                     &m_cubeTexture);
    if (FAILED(hr)) {
        m_cubeTexture = nullptr;
        hr = D3DXCreateTextureFromFileInMemoryEx(device, m_data.data(), size, D3DX_DEFAULT, D3DX_DEFAULT, levels,
                                                 0, format, pool, D3DX_DEFAULT, D3DX_DEFAULT, 0, &m_imageInfo,
                                                 nullptr, &m_texture);
        if (FAILED(hr)) {
            m_texture = nullptr;
            // The engine only decides whether the message is printed; the error is logged in any
            // case.
            if (engine) vyxLib::LogPrint("Texture [%s] creation failed!", m_name.c_str());
            VYX_TEXTURE_ERROR(hr);
            return false;
        }
    }
    // The description of level 0 of whichever object was made.
    hr = m_cubeTexture ? m_cubeTexture->GetLevelDesc(0, &m_levelDesc) : m_texture->GetLevelDesc(0, &m_levelDesc);
    if (FAILED(hr)) {
        VYX_TEXTURE_ERROR(hr);
        return false;
    }
    return true;
}

bool CTexture::SetStageTexture(IDirect3DDevice8* device, DWORD stage, IDirect3DBaseTexture8* texture) {
    const HRESULT hr = device->SetTexture(stage, texture);
    if (FAILED(hr)) {
        VYX_TEXTURE_ERROR(hr);
        return false;
    }
    return true;
}

bool CTexture::BindNone(IDirect3DDevice8*, DWORD) { return true; }

// Create stored BindPlain, BindCube or BindFailed before returning, so the second Bind does not
// come back here, except when Create fails before choosing.
bool CTexture::BindCreate(IDirect3DDevice8* device, DWORD stage) {
    if (!Create(device)) return BindFailed(device, stage);
    return Bind(device, stage);
}

bool CTexture::BindCube(IDirect3DDevice8* device, DWORD stage) { return SetStageTexture(device, stage, m_cubeTexture); }

// Every bind of a render target feeds its countdown, which counts only the first bind of each
// frame.
bool CTexture::BindPlain(IDirect3DDevice8* device, DWORD stage) {
    if (m_renderTarget) CountDownRenderTarget(vyxLib::GetEngine());
    return SetStageTexture(device, stage, m_texture);
}

// The function and interval are copied, so later edits to the material take effect only at the
// next Create. A countdown of 0 makes the first counted bind queue a redraw at once. Sizes below 1
// become 1, e.g. a renderWidth of 0 gives width 1.
bool CTexture::CreateRenderTarget(IDirect3DDevice8* device, const CMaterial& material) {
    m_renderFunction = material.renderFunction;
    m_renderInterval = material.renderInterval;
    m_countdown = 0.0f;
    UINT width = static_cast<UINT>(std::max(material.renderWidth, 1));
    UINT height = static_cast<UINT>(std::max(material.renderHeight, 1));
    UINT levels = 1;
    D3DFORMAT format = D3DFMT_A8R8G8B8;
    DWORD usage = 0;
    // The requirements check may change width, height, levels and format in place, so the retry
    // starts again from the material's values.
    if (FAILED(D3DXCheckTextureRequirements(device, &width, &height, &levels, usage, &format, D3DPOOL_DEFAULT))) {
        width = static_cast<UINT>(std::max(material.renderWidth, 1));
        height = static_cast<UINT>(std::max(material.renderHeight, 1));
        levels = 1;
        format = D3DFMT_A8R8G8B8;
        usage = D3DUSAGE_RENDERTARGET;
        if (FAILED(D3DXCheckTextureRequirements(device, &width, &height, &levels, usage, &format, D3DPOOL_DEFAULT)))
            return false;
    }
    if (FAILED(D3DXCreateTexture(device, width, height, 1, usage, format, D3DPOOL_DEFAULT, &m_texture))) {
        m_texture = nullptr;
        return false;
    }
    // The sizes kept are the ones after adjustment, and the viewport of each redraw uses them.
    m_renderWidth = static_cast<int>(width);
    m_renderHeight = static_cast<int>(height);
    if (FAILED(D3DXCreateRenderToSurface(device, width, height, format, FALSE, D3DFMT_UNKNOWN, &m_rts))) {
        m_rts = nullptr;
        return false;
    }
    m_texture->GetLevelDesc(0, &m_levelDesc);
    return true;
}

// The frame stamp makes several binds in one frame count once. Example: interval 0.5 and frames of
// 0.2: 0 becomes -0.2 and queues, reset to 0.5, then 0.3, 0.1, -0.1 queues again, so a redraw
// every third frame; the countdown restarts from the interval, not from the overshoot.
void CTexture::CountDownRenderTarget(CEngine* engine) {
    if (!engine || m_frameStamp == engine->GetFramesSinceSwitch()) return;
    m_frameStamp = engine->GetFramesSinceSwitch();
    m_countdown -= engine->GetFrameTime();
    if (m_countdown > 0.0f) return;
    engine->QueueRenderTarget(this);
    m_countdown = m_renderInterval;
}

int CTexture::UpdateRenderTarget(IDirect3DDevice8* device, CEngine* engine) {
    // Returns 0 on every path; nothing is drawn without a function or the target's objects.
    if (m_renderFunction.empty() || !m_texture || !m_rts || !engine) return 0;
    // The Lua function may unuse this texture, change its material or evict every texture: the
    // caller's reference (the engine's queue) keeps the texture, this one the scene it draws into,
    // until the scene is ended.
    ID3DXRenderToSurface* rts = m_rts;
    rts->AddRef();
    // Releases the extra reference on every return after the AddRef, including the early ones.
    struct SReleaseScene {
        ID3DXRenderToSurface* rts;
        ~SReleaseScene() { rts->Release(); }
    } releaseScene{rts};
    IDirect3DSurface8* surface = nullptr;
    if (FAILED(m_texture->GetSurfaceLevel(0, &surface))) return 0;
    const D3DVIEWPORT8 viewport{0, 0, static_cast<DWORD>(m_renderWidth), static_cast<DWORD>(m_renderHeight), 0.0f,
                                1.0f};
    const HRESULT begun = rts->BeginScene(surface, &viewport);
    surface->Release();
    if (FAILED(begun)) return 0;
    // Flat 2D drawing into the target: no depth test or write, no blending, identity world, stages
    // 0 and 1 empty.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);

    // The function draws by queueing ordinary screen items, which land in this target.
    const D3DCOLOR background = engine->GetBackground();
    const bool clearBackground = engine->IsClearBackground();
    CScreen* screen = engine->GetScreen();
    std::vector<CScreenItem> items;
    // Items queued while the function runs go into the local vector, drawn into the target; the
    // screen's own queue is restored after.
    std::vector<CScreenItem>* ownQueue = screen->SetItemQueue(&items);
    CScriptHost* host = engine->GetScriptHost();
    if (lua_State* L = host->GetLuaState()) {
        // Three arguments (width, height, interval) and no results expected.
        lua_pushnumber(L, m_renderWidth);
        lua_pushnumber(L, m_renderHeight);
        lua_pushnumber(L, m_renderInterval);
        // A local copy keeps the name's characters valid through the call, whatever the function
        // does to this texture.
        const std::string function = m_renderFunction;
        host->CallGlobal(function.c_str(), 3, 0);
    }
    if (engine->IsClearBackground()) device->Clear(0, nullptr, D3DCLEAR_TARGET, engine->GetBackground(), 1.0f, 0);
    screen->DrawItems(device, engine, items);
    screen->SetItemQueue(ownQueue);
    rts->EndScene();
    engine->SetBackground(background, clearBackground);
    return 0;
}

bool CTexture::BindFailed(IDirect3DDevice8* device, DWORD stage) {
    SetStageTexture(device, stage, nullptr);
    return false;
}
