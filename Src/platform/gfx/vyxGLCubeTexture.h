// A cube texture of the GL device: six square faces in D3DCUBEMAP_FACES order, each with the same
// levels, held as a GL cube map. Locks work as on 2D textures, face by face.
#pragma once

#include <atomic>

#include "platform/gfx/vyxGLBaseTexture.h"
#include "platform/gfx/vyxGLTextureStorage.h"

namespace vyxPlatform::gfx {

class CGLDevice;

class CGLCubeTexture final : public IDirect3DCubeTexture8, public CGLBaseTexture {
public:
    // Checks the arguments as Direct3D does; on success *texture holds one reference.
    static HRESULT Create(CGLDevice* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DCubeTexture8** texture);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    DWORD GetLevelCount() override;
    DWORD SetLOD(DWORD lod) override;
    DWORD GetLOD() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface8** surface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                     DWORD flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;

    GLuint BindableName() override { return m_storage.BindableName(); }
    GLenum Target() const override { return GL_TEXTURE_CUBE_MAP; }
    D3DFORMAT TextureFormat() const override { return m_storage.Format(); }
    D3DPOOL TexturePool() const override { return m_storage.Pool(); }
    UINT Levels() const override { return m_storage.Levels(); }

    CGLTextureStorage& Storage() { return m_storage; }

private:
    CGLCubeTexture(CGLDevice* device, const CGLTextureStorage::Shape& shape);
    ~CGLCubeTexture() override;

    std::atomic<ULONG> m_references{1};
    CGLTextureStorage m_storage;
};

}  // namespace vyxPlatform::gfx
