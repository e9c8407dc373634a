// A 2D texture of the GL device: levels in one Direct3D format, held by a GL texture (default and
// managed pools) or in memory only (system-memory pool). Locks hand out rows top-down in the
// Direct3D format and reach GL before the texture is next bound or drawn into.
#pragma once

#include <atomic>

#include "platform/gfx/vyxGLBaseTexture.h"
#include "platform/gfx/vyxGLTextureStorage.h"

namespace vyxPlatform::gfx {

class CGLDevice;

class CGLTexture final : public IDirect3DTexture8, public CGLBaseTexture {
public:
    // Checks the arguments as Direct3D does; on success *texture holds one reference.
    static HRESULT Create(CGLDevice* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture8** texture);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override;
    DWORD SetLOD(DWORD lod) override;
    DWORD GetLOD() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    GLuint BindableName() override { return m_storage.BindableName(); }
    GLenum Target() const override { return GL_TEXTURE_2D; }
    D3DFORMAT TextureFormat() const override { return m_storage.Format(); }
    D3DPOOL TexturePool() const override { return m_storage.Pool(); }
    UINT Levels() const override { return m_storage.Levels(); }

    CGLTextureStorage& Storage() { return m_storage; }

private:
    CGLTexture(CGLDevice* device, const CGLTextureStorage::Shape& shape);
    ~CGLTexture() override;

    std::atomic<ULONG> m_references{1};
    CGLTextureStorage m_storage;
};

}  // namespace vyxPlatform::gfx
