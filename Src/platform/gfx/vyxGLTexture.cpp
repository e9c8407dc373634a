/*
 * Forwards the 2D texture's per-level calls to its CGLTextureStorage, always as face 0. Creation
 * goes through the shared factory with a GL_TEXTURE_2D shape.
 */
#include "platform/gfx/vyxGLTexture.h"

namespace vyxPlatform::gfx {

HRESULT CGLTexture::Create(CGLDevice* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                           D3DPOOL pool, IDirect3DTexture8** texture) {
    CGLTextureStorage::Shape shape{GL_TEXTURE_2D, width, height, levels, usage, format, pool};
    // Make may replace a level count of 0 in the shape with the full chain before constructing.
    return Make<CGLTexture>("CreateTexture", device, shape, texture);
}

HRESULT CGLTexture::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) {
    return m_storage.Surface(0, level, surface);
}

HRESULT CGLTexture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    return m_storage.Lock(0, level, locked, rect, flags);
}

HRESULT CGLTexture::UnlockRect(UINT level) {
    return m_storage.Unlock(0, level);
}

}  // namespace vyxPlatform::gfx
