// 2D and cube textures of the recording device: their levels (and faces) are memory surfaces.
#pragma once

#include <vector>

#include "platform/gfx/vyxMemorySurface.h"
#include "platform/gfx/vyxRecordingResource.h"

namespace vyxPlatform::gfx {

// Faces x levels of memory surfaces, face-major.
class CRecordingLevels {
public:
    // Makes faces × levels surfaces at once, all owned by `owner`; Count then reports levels per
    // face, not the number of surfaces.
    CRecordingLevels(IDirect3DDevice8* device, IUnknown* owner, UINT faces, UINT width, UINT height, UINT levels,
                     DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~CRecordingLevels();
    // Null for a level past the count or a face past those made.
    CMemorySurface* Level(UINT face, UINT level) const;
    UINT Count() const { return m_levels; }

private:
    // Levels per face, which is also the stride between faces in m_surfaces.
    UINT m_levels;
    // Owned by this object; the destructor hands each to CMemorySurfaceOwner::Destroy.
    std::vector<CMemorySurface*> m_surfaces;
};

class CRecordingTexture final : public IDirect3DTexture8, public CRecordingResource {
public:
    CRecordingTexture(CRecordingDevice* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                      D3DPOOL pool);

    ULONG AddRef() override { return AddReference(); }
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override { return Device(device); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return m_levels.Count(); }
    // Level of detail is not kept: setting it is ignored and both calls report 0.
    DWORD SetLOD(DWORD) override { return 0; }
    DWORD GetLOD() override { return 0; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

private:
    // Private, so only the deleting Release ends the object; instances must come from new.
    ~CRecordingTexture() override = default;
    CRecordingLevels m_levels;
};

class CRecordingCubeTexture final : public IDirect3DCubeTexture8, public CRecordingResource {
public:
    // A cube is six faces of edge × edge surfaces, so it takes one size argument.
    CRecordingCubeTexture(CRecordingDevice* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool);

    ULONG AddRef() override { return AddReference(); }
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override { return Device(device); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    DWORD GetLevelCount() override { return m_levels.Count(); }
    DWORD SetLOD(DWORD) override { return 0; }
    DWORD GetLOD() override { return 0; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    // The face selects which of the six surface sets to use; values from 6 up give
    // D3DERR_INVALIDCALL.
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface8** surface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                     DWORD flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;

private:
    ~CRecordingCubeTexture() override = default;
    CRecordingLevels m_levels;
};

}  // namespace vyxPlatform::gfx
