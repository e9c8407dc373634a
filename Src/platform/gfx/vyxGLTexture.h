// A 2D texture of the GL device: levels in one Direct3D format, held by a GL texture (default and
// managed pools) or in memory only (system-memory pool). Locks hand out rows top-down in the
// Direct3D format and reach GL before the texture is next bound or drawn into.
#pragma once

#include "platform/gfx/vyxGLTextureBase.h"

namespace vyxPlatform::gfx {

class CGLTexture final : public CGLTextureBase<IDirect3DTexture8> {
public:
    // Checks the arguments as Direct3D does; on success *texture holds one reference.
    static HRESULT Create(CGLDevice* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture8** texture);

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    GLenum Target() const override { return GL_TEXTURE_2D; }

private:
    friend class CGLTextureBase<IDirect3DTexture8>;
    CGLTexture(CGLDevice* device, const CGLTextureStorage::Shape& shape) : CGLTextureBase(device, shape) {}
    ~CGLTexture() override = default;
};

}  // namespace vyxPlatform::gfx
