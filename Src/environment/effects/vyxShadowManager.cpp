/*
 * Keeps a fixed set of shadow slots and the device objects used to draw into them: a quad buffer,
 * an 8x8 half-transparent texture, a shared texture sized like the engine's temporary render
 * surface, and for each slot a cleared texture bound to a level material and a decal. OnReset
 * builds all of these, and OnEvict releases them and unbinds the slot textures from their
 * materials. OnReset calls OnEvict first, and so does the destructor. Update empties the caster
 * groups every call and polls the blur option. Render empties the draw list, so ProjectDecals has
 * nothing to project.
 */
#include "environment/effects/vyxShadowManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "content/textures/vyxMaterial.h"
#include "content/textures/vyxTexture.h"
#include "content/textures/vyxTextureStages.h"
#include "engine/vyxConfigParsers.h"
#include "engine/vyxErrors.h"
#include "engine/vyxLevel.h"
#include "engine/vyxLog.h"
#include "engine/vyxReleaseInterface.h"
#include "engine/vyxScene.h"
#include "platform/gfx/vyxD3DX8.h"

// Logs an HRESULT together with this file's name, the line, and the build date and time.
#define VYX_SHADOW_ERROR(hr) vyxLib::LogError((hr), vyxLib::SourceName(__FILE__), __LINE__, __DATE__, __TIME__)

namespace {

// Level 0 of a 32-bit texture cleared to transparent black.
HRESULT FillTransparent(IDirect3DTexture8* texture) {
    D3DSURFACE_DESC desc{};
    HRESULT hr = texture->GetLevelDesc(0, &desc);
    if (FAILED(hr)) return hr;
    D3DLOCKED_RECT locked{};
    hr = texture->LockRect(0, &locked, nullptr, 0);
    if (FAILED(hr)) return hr;
    // Four bytes per pixel is assumed, and each row is cleared separately because Pitch may be
    // wider than Width*4.
    const UINT rowBytes = desc.Width * 4;
    for (UINT y = 0; y < desc.Height; ++y)
        std::memset(static_cast<std::uint8_t*>(locked.pBits) + static_cast<std::size_t>(y) * locked.Pitch, 0,
                    rowBytes);
    // A failed lock returns before this line, so UnlockRect is only reached once the lock has
    // succeeded.
    return texture->UnlockRect(0);
}

}  // namespace

// m_slots gets its size here, and no member shown here resizes it, so the slot pointers handed to
// decals stay valid.
CShadowManager::CShadowManager(unsigned maxDecaled, unsigned) : m_slots(maxDecaled) {
    SetRenderable(false);
    SetUpdatable(false);
}

CShadowManager::~CShadowManager() { OnEvict(); }

unsigned CShadowManager::CountSetting(const char* key, const std::string& value) {
    // Read signed and wide: -1 would otherwise be four billion slots.
    const long long asked = value.empty() ? 0 : std::strtoll(value.c_str(), nullptr, 10);
    const auto count = static_cast<unsigned>(std::clamp<long long>(asked, 0, kMaxShadows));
    // The comparison is made as long long, so a line is logged only when clamping changed the
    // value.
    if (count != asked)
        vyxLib::LogPrint("%s=%s is out of range (0 to %u): %u used", key, value.c_str(), kMaxShadows, count);
    return count;
}

void CShadowManager::Init(CEngine*) {
    // One group per caster record; Update clears the groups but keeps this count.
    m_groups.resize(m_casters.size());
    vyxLib::LogPrint("Shadow manager successfully initialized");
    const unsigned count = static_cast<unsigned>(m_casters.size());
    if (count == 0)
        vyxLib::LogPrint("There is no shadows were allocated by objects");
    else if (count == 1)
        vyxLib::LogPrint("There is [%u] shadow were allocated by objects", count);
    else
        vyxLib::LogPrint("There are [%u] shadows were allocated by objects", count);
}

// ---------------------------------------------------------------------------------------------
// Device objects

bool CShadowManager::OnReset(IDirect3DDevice8* device, CEngine* engine) {
    // OnEvict always returns true, so this early false only comes from a null device, engine or
    // level.
    if (!OnEvict() || !device || !engine || !engine->GetLevel()) return false;
    // A quad that can't be made doesn't fail the reset; it only leaves m_renderTargetAvailable
    // false.
    m_renderTargetAvailable = CreateQuad(device);
    if (!CreateSmallTexture(device)) {
        OnEvict();
        return false;
    }
    D3DXRTS_DESC target{};
    ID3DXRenderToSurface* surface = engine->GetTempRSNoDepth();
    // Without a temporary surface description this returns true only when there are no slots; the
    // objects already made are kept.
    if (!surface || FAILED(surface->GetDesc(&target))) return m_slots.empty();
    if (m_quad) CreateSharedTexture(device, target.Width, target.Height, target.Format);

    // The name is stored with the pointer so that ForgetSlotTextures can find the level again by
    // name.
    m_materialLevel = engine->GetLevel();
    m_materialLevelName = m_materialLevel->GetName();
    for (std::size_t i = 0; i < m_slots.size(); ++i)
        if (!CreateSlot(device, engine, i, target.Width, target.Height, target.Format)) {
            OnEvict();
            return false;
        }
    return true;
}

// The silhouettes are blurred with the engine's clip-space quad, kept in a buffer of their own.
bool CShadowManager::CreateQuad(IDirect3DDevice8* device) {
    if (FAILED(device->CreateVertexBuffer(sizeof CEngine::kQuad, D3DUSAGE_WRITEONLY, CEngine::kQuadFVF, D3DPOOL_MANAGED,
                                          &m_quad)))
        m_quad = nullptr;
    BYTE* data = nullptr;
    // If the lock fails, the buffer is kept unfilled and true is still returned.
    if (m_quad && SUCCEEDED(m_quad->Lock(0, sizeof CEngine::kQuad, &data, 0)) && data) {
        std::memcpy(data, CEngine::kQuad, sizeof CEngine::kQuad);
        m_quad->Unlock();
    }
    return m_quad != nullptr;
}

bool CShadowManager::CreateSmallTexture(IDirect3DDevice8* device) {
    if (FAILED(device->CreateTexture(kSmallSize, kSmallSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_small)))
        m_small = nullptr;
    IDirect3DSurface8* surface = nullptr;
    // On failure OnReset evicts, and that releases any m_small made here.
    if (!m_small || FAILED(m_small->GetSurfaceLevel(0, &surface)) || !surface) return false;
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(surface->LockRect(&locked, nullptr, 0))) {
        // Each row: four transparent black pixels, then four opaque white ones.
        for (UINT y = 0; y < kSmallSize; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.pBits) +
                                                         static_cast<std::size_t>(y) * locked.Pitch);
            // With kSmallSize 8, x 0..3 are 0x00000000 and x 4..7 are 0xFFFFFFFF.
            for (UINT x = 0; x < kSmallSize; ++x) row[x] = x < kSmallSize / 2 ? 0x00000000u : 0xFFFFFFFFu;
        }
        surface->UnlockRect();
    }
    // GetSurfaceLevel added a reference to the surface, and it is dropped here.
    surface->Release();
    return true;
}

void CShadowManager::CreateSharedTexture(IDirect3DDevice8* device, UINT width, UINT height, D3DFORMAT format) {
    UINT w = width, h = height, levels = 1;
    D3DFORMAT f = format;
    DWORD usage = D3DUSAGE_RENDERTARGET;
    // First the texture is tried as a render target; failing that, as a plain texture.
    if (FAILED(D3DXCheckTextureRequirements(device, &w, &h, &levels, usage, &f, D3DPOOL_DEFAULT))) {
        // The check may rewrite its inputs, so they are restored before the retry.
        w = width, h = height, levels = 1, f = format;
        usage = 0;
        if (FAILED(D3DXCheckTextureRequirements(device, &w, &h, &levels, usage, &f, D3DPOOL_DEFAULT))) {
            m_renderTargetAvailable = false;
            // When neither form fits, the quad is released, so m_quad is null afterwards.
            vyxLib::ReleaseInterface(m_quad);
            return;
        }
    }
    // The size used is the one the check chose, which may differ from width and height.
    if (FAILED(device->CreateTexture(w, h, 1, usage, f, D3DPOOL_DEFAULT, &m_shared))) {
        m_shared = nullptr;
        return;
    }
    FillTransparent(m_shared);
}

bool CShadowManager::CreateSlot(IDirect3DDevice8* device, CEngine* engine, std::size_t index, UINT width,
                                UINT height, D3DFORMAT format) {
    CShadowSlot& slot = m_slots[index];
    IDirect3DTexture8* texture = nullptr;
    // The texture has the render surface's size and format, lives in the managed pool and is not a
    // render target.
    const HRESULT hr = device->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &texture);
    if (FAILED(hr) || !texture) {
        vyxLib::LogPrint("Shadow manager error!");
        VYX_SHADOW_ERROR(FAILED(hr) ? hr : E_FAIL);
        return false;
    }
    const HRESULT filled = FillTransparent(texture);
    // A failed clear is logged, but the slot is still built.
    if (FAILED(filled)) VYX_SHADOW_ERROR(filled);
    slot.texture = new CTexture(texture);   // the wrapper holds its own reference
    texture->Release();

    CLevel* level = engine->GetLevel();
    // For example, index 3 gives the name "decal_shadow#3".
    const std::string name = kMaterialPrefix + std::to_string(index);
    // The material is made once per level; later resets find it and only rebind the texture below.
    if (!level->FindMaterial(name)) {
        auto* stages = new CTextureStages;
        stages->SetTexture(0, kStageTexture, nullptr);
        engine->AddLevelMaterial(stages, level, name);
    }
    // The lookup is repeated so that new and existing materials both get the slot's texture.
    if (CTextureStages* stages = level->FindMaterial(name)) stages->SetTexture(0, kStageTexture, slot.texture.Get());
    slot.decal = std::make_unique<CDecalShadow>(&slot, name);
    // Default position, unit scale and default rotation.
    slot.decal->SetProjection(Vector3D(), Vector3D(1.0f, 1.0f, 1.0f), Quaternion());
    slot.decal->OnReset(device, engine);
    return true;
}

void CShadowManager::ForgetSlotTextures() {
    CEngine* engine = vyxLib::GetEngine();
    // The level is looked up by name and not through the stored pointer; clearing the pointer
    // makes a repeated call do nothing.
    CLevel* level = engine && m_materialLevel ? engine->FindLevel(m_materialLevelName) : nullptr;
    m_materialLevel = nullptr;
    if (!level) return;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        CTextureStages* stages = level->FindMaterial(kMaterialPrefix + std::to_string(i));
        // Only a material still showing this slot's texture is unbound, so one rebound elsewhere
        // is left alone.
        if (stages && m_slots[i].texture && stages->GetTexture(0) == m_slots[i].texture.Get())
            stages->SetTexture(0, kStageTexture, nullptr);
    }
}

bool CShadowManager::OnEvict() {
    vyxLib::ReleaseInterface(m_small);
    vyxLib::ReleaseInterface(m_shared);
    vyxLib::ReleaseInterface(m_quad);
    m_drawList.clear();
    // Materials are unbound before slot.Reset drops the texture references they point at.
    ForgetSlotTextures();
    for (CShadowSlot& slot : m_slots) slot.Reset();
    m_renderTargetAvailable = false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The frame

bool CShadowManager::Update(CEngine* engine) {
    for (SCasterGroup& group : m_groups) {
        group.entries.clear();
        group.matrix = Matrix4D(1.0f);
    }
    // The blur option is read every 32 updates, from the 32nd on.
    if (m_frames == 31) {
        m_frames = 0;
        m_blur = vyxLib::ParseBool(engine->GetConfig("BlurDecaledShadows"), false);
    } else {
        ++m_frames;
    }
    return true;
}

int CShadowManager::Render(IDirect3DDevice8*, CEngine*) {
    // Only groups with casters are drawn, and nothing records casters.
    m_drawList.clear();
    return 0;
}

void CShadowManager::ProjectDecals(IDirect3DDevice8*, CEngine*) {
    // One decal per drawn group: none while the draw list is empty.
}
