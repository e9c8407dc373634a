/*
 * Builds cube textures through the shared texture base with a square GL_TEXTURE_CUBE_MAP shape.
 * Every per-face surface, lock and unlock call goes straight to the texture storage with its face
 * and level.
 */
#include "platform/gfx/vyxGLCubeTexture.h"

namespace vyxPlatform::gfx {

HRESULT CGLCubeTexture::Create(CGLDevice* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                               D3DPOOL pool, IDirect3DCubeTexture8** texture) {
    // Width and height are both `edge`, since every face is square.
    CGLTextureStorage::Shape shape{GL_TEXTURE_CUBE_MAP, edge, edge, levels, usage, format, pool};
    return Make<CGLCubeTexture>("CreateCubeTexture", device, shape, texture);
}

HRESULT CGLCubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface8** surface) {
    return m_storage.Surface(face, level, surface);
}

HRESULT CGLCubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                                 DWORD flags) {
    return m_storage.Lock(face, level, locked, rect, flags);
}

HRESULT CGLCubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
    return m_storage.Unlock(face, level);
}

}  // namespace vyxPlatform::gfx
