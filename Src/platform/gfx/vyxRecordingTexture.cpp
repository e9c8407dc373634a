/*
 * Backs the recording device's 2D and cube textures with memory surfaces. CRecordingLevels creates
 * one surface per face and level and maps a (face, level) pair to it. Each texture method looks
 * its surface up through Level and forwards the call, answering D3DERR_INVALIDCALL when the pair
 * has no surface. Reference counts go through CRecordingResource: Release deletes the texture once
 * DropReference reports the last reference, and the levels member's destructor then destroys the
 * surfaces.
 */
#include "platform/gfx/vyxRecordingTexture.h"

#include "platform/gfx/vyxRecordingDevice.h"
#include "platform/gfx/vyxTextureFormat.h"

namespace vyxPlatform::gfx {

CRecordingLevels::CRecordingLevels(IDirect3DDevice8* device, IUnknown* owner, UINT faces, UINT width, UINT height,
                                   UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : m_levels(levels) {
    // Surfaces are pushed face by face, all levels of a face together, which is the order Level's
    // index assumes; each gets the texture as owner and the size MipSize gives for its level.
    for (UINT face = 0; face < faces; ++face)
        for (UINT level = 0; level < levels; ++level) {
            D3DSURFACE_DESC desc;
            desc.Format = format;
            desc.Type = D3DRTYPE_SURFACE;
            desc.Usage = usage;
            desc.Pool = pool;
            desc.Width = CTextureFormat::MipSize(width, level);
            desc.Height = CTextureFormat::MipSize(height, level);
            m_surfaces.push_back(new CMemorySurface(device, owner, desc));
        }
}

CRecordingLevels::~CRecordingLevels() {
    // Each surface was made with new in the constructor, so each is handed to
    // CMemorySurfaceOwner::Destroy once.
    for (CMemorySurface* surface : m_surfaces) CMemorySurfaceOwner::Destroy(surface);
}

CMemorySurface* CRecordingLevels::Level(UINT face, UINT level) const {
    // The index is face * levels + level: for a cube with 3 levels, face 2 level 1 is surface 7.
    // The level check keeps level 3 of face 2 from landing on face 3's level 0, and the size check
    // turns a face past the last into null.
    const std::size_t index = static_cast<std::size_t>(face) * m_levels + level;
    return level < m_levels && index < m_surfaces.size() ? m_surfaces[index] : nullptr;
}

namespace {

HRESULT Describe(CMemorySurface* surface, D3DSURFACE_DESC* desc) {
    return surface ? surface->GetDesc(desc) : D3DERR_INVALIDCALL;
}

// The surface gets an extra reference before it goes out, so the caller owns one and must release
// it; on failure *out is left untouched.
HRESULT Hand(CMemorySurface* surface, IDirect3DSurface8** out) {
    if (!surface || !out) return D3DERR_INVALIDCALL;
    surface->AddRef();
    *out = surface;
    return D3D_OK;
}

}  // namespace

CRecordingTexture::CRecordingTexture(CRecordingDevice* device, UINT width, UINT height, UINT levels, DWORD usage,
                                     D3DFORMAT format, D3DPOOL pool)
    : CRecordingResource(device, "tex", pool),
      m_levels(device, this, 1, width, height, levels, usage, format, pool) {}

ULONG CRecordingTexture::Release() {
    ULONG left = 0;
    if (DropReference(&left)) delete this;
    return left;
}

HRESULT CRecordingTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    return Describe(m_levels.Level(0, level), desc);
}

HRESULT CRecordingTexture::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) {
    return Hand(m_levels.Level(0, level), surface);
}

HRESULT CRecordingTexture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    CMemorySurface* surface = m_levels.Level(0, level);
    return surface ? surface->LockRect(locked, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT CRecordingTexture::UnlockRect(UINT level) {
    CMemorySurface* surface = m_levels.Level(0, level);
    return surface ? surface->UnlockRect() : D3DERR_INVALIDCALL;
}

CRecordingCubeTexture::CRecordingCubeTexture(CRecordingDevice* device, UINT edge, UINT levels, DWORD usage,
                                             D3DFORMAT format, D3DPOOL pool)
    : CRecordingResource(device, "cube", pool),
      m_levels(device, this, 6, edge, edge, levels, usage, format, pool) {}

ULONG CRecordingCubeTexture::Release() {
    ULONG left = 0;
    if (DropReference(&left)) delete this;
    return left;
}

HRESULT CRecordingCubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    // Every face has the same sizes, so face 0's surface describes the level for all six.
    return Describe(m_levels.Level(0, level), desc);
}

HRESULT CRecordingCubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface8** surface) {
    return Hand(face < 6 ? m_levels.Level(face, level) : nullptr, surface);
}

HRESULT CRecordingCubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                                        DWORD flags) {
    CMemorySurface* surface = face < 6 ? m_levels.Level(face, level) : nullptr;
    return surface ? surface->LockRect(locked, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT CRecordingCubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
    CMemorySurface* surface = face < 6 ? m_levels.Level(face, level) : nullptr;
    return surface ? surface->UnlockRect() : D3DERR_INVALIDCALL;
}

}  // namespace vyxPlatform::gfx
