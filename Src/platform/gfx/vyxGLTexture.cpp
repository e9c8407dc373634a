#include "platform/gfx/vyxGLTexture.h"

#include <new>

#include "platform/gfx/vyxGLDevice.h"

namespace vyxPlatform::gfx {

HRESULT CGLTexture::Create(CGLDevice* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                           D3DPOOL pool, IDirect3DTexture8** texture) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    CGLTextureStorage::Shape shape;
    shape.target = GL_TEXTURE_2D;
    shape.width = width;
    shape.height = height;
    shape.levels = levels;
    shape.usage = usage;
    shape.format = format;
    shape.pool = pool;
    const HRESULT checked = CGLTextureStorage::Check("CreateTexture", device, shape);
    if (FAILED(checked)) return checked;
    auto* created = new (std::nothrow) CGLTexture(device, shape);
    if (!created) return E_OUTOFMEMORY;
    const HRESULT allocated = created->m_storage.Allocate();
    if (FAILED(allocated)) {
        created->Release();
        return allocated;
    }
    *texture = created;
    return D3D_OK;
}

CGLTexture::CGLTexture(CGLDevice* device, const CGLTextureStorage::Shape& shape) : m_storage(device, this, shape) {}

CGLTexture::~CGLTexture() = default;

ULONG CGLTexture::AddRef() {
    return ++m_references;
}

ULONG CGLTexture::Release() {
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
}

HRESULT CGLTexture::GetDevice(IDirect3DDevice8** device) {
    if (!device) return D3DERR_INVALIDCALL;
    m_storage.Device()->AddRef();
    *device = m_storage.Device();
    return D3D_OK;
}

DWORD CGLTexture::GetLevelCount() {
    return m_storage.Levels();
}

DWORD CGLTexture::SetLOD(DWORD) {
    // Level-of-detail clamps belong to managed textures on Direct3D; none is applied.
    return 0;
}

DWORD CGLTexture::GetLOD() {
    return 0;
}

HRESULT CGLTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    return m_storage.LevelDesc(0, level, desc);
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
