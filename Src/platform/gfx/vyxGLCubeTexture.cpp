#include "platform/gfx/vyxGLCubeTexture.h"

#include <new>

#include "platform/gfx/vyxGLDevice.h"

namespace vyxPlatform::gfx {

HRESULT CGLCubeTexture::Create(CGLDevice* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                               D3DPOOL pool, IDirect3DCubeTexture8** texture) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    CGLTextureStorage::Shape shape;
    shape.target = GL_TEXTURE_CUBE_MAP;
    shape.width = edge;
    shape.height = edge;
    shape.levels = levels;
    shape.usage = usage;
    shape.format = format;
    shape.pool = pool;
    const HRESULT checked = CGLTextureStorage::Check("CreateCubeTexture", device, shape);
    if (FAILED(checked)) return checked;
    auto* created = new (std::nothrow) CGLCubeTexture(device, shape);
    if (!created) return E_OUTOFMEMORY;
    const HRESULT allocated = created->m_storage.Allocate();
    if (FAILED(allocated)) {
        created->Release();
        return allocated;
    }
    *texture = created;
    return D3D_OK;
}

CGLCubeTexture::CGLCubeTexture(CGLDevice* device, const CGLTextureStorage::Shape& shape)
    : m_storage(device, this, shape) {}

CGLCubeTexture::~CGLCubeTexture() = default;

ULONG CGLCubeTexture::AddRef() {
    return ++m_references;
}

ULONG CGLCubeTexture::Release() {
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
}

HRESULT CGLCubeTexture::GetDevice(IDirect3DDevice8** device) {
    if (!device) return D3DERR_INVALIDCALL;
    m_storage.Device()->AddRef();
    *device = m_storage.Device();
    return D3D_OK;
}

DWORD CGLCubeTexture::GetLevelCount() {
    return m_storage.Levels();
}

DWORD CGLCubeTexture::SetLOD(DWORD) {
    return 0;
}

DWORD CGLCubeTexture::GetLOD() {
    return 0;
}

HRESULT CGLCubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    return m_storage.LevelDesc(0, level, desc);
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
