// A cube texture of the GL device: six square faces in D3DCUBEMAP_FACES order, each with the same
// levels, held as a GL cube map. Locks work as on 2D textures, face by face.
#pragma once

#include "platform/gfx/vyxGLTextureBase.h"

namespace vyxPlatform::gfx {

class CGLCubeTexture final : public CGLTextureBase<IDirect3DCubeTexture8> {
public:
    // Checks the arguments as Direct3D does; on success *texture holds one reference.
    static HRESULT Create(CGLDevice* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DCubeTexture8** texture);

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface8** surface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                     DWORD flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
    GLenum Target() const override { return GL_TEXTURE_CUBE_MAP; }

private:
    friend class CGLTextureBase<IDirect3DCubeTexture8>;
    CGLCubeTexture(CGLDevice* device, const CGLTextureStorage::Shape& shape) : CGLTextureBase(device, shape) {}
    ~CGLCubeTexture() override = default;
};

}  // namespace vyxPlatform::gfx
