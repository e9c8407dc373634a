// What 2D and cube textures of the GL device share: the reference count, the levels in a
// CGLTextureStorage, the level-independent calls and the factory's checks.
#pragma once

#include <new>

#include "platform/gfx/vyxGLBaseTexture.h"
#include "platform/gfx/vyxGLTextureStorage.h"
#include "platform/system/vyxRefCountedInterface.h"

namespace vyxPlatform::gfx {

class CGLDevice;

template <typename Interface>
class CGLTextureBase : public TRefCounted<Interface>, public CGLBaseTexture {
public:
    HRESULT GetDevice(IDirect3DDevice8** device) override { return m_storage.GetDevice(device); }
    DWORD GetLevelCount() override { return m_storage.Levels(); }
    // Level-of-detail clamps belong to managed textures on Direct3D; none is applied.
    DWORD SetLOD(DWORD) override { return 0; }
    DWORD GetLOD() override { return 0; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override { return m_storage.LevelDesc(0, level, desc); }

    GLuint BindableName() override { return m_storage.BindableName(); }
    D3DFORMAT TextureFormat() const override { return m_storage.Format(); }
    D3DPOOL TexturePool() const override { return m_storage.Pool(); }
    UINT Levels() const override { return m_storage.Levels(); }

    CGLTextureStorage& Storage() { return m_storage; }

protected:
    CGLTextureBase(CGLDevice* device, const CGLTextureStorage::Shape& shape) : m_storage(device, this, shape) {}
    ~CGLTextureBase() override = default;

    // Checks the shape as Direct3D does and allocates the levels; on success *texture holds one
    // reference.
    template <typename Texture, typename Out>
    static HRESULT Make(const char* caller, CGLDevice* device, CGLTextureStorage::Shape& shape, Out** texture) {
        if (!texture) return D3DERR_INVALIDCALL;
        *texture = nullptr;
        const HRESULT checked = CGLTextureStorage::Check(caller, device, shape);
        if (FAILED(checked)) return checked;
        auto* created = new (std::nothrow) Texture(device, shape);
        if (!created) return E_OUTOFMEMORY;
        const HRESULT allocated = created->m_storage.Allocate();
        if (FAILED(allocated)) {
            created->Release();
            return allocated;
        }
        *texture = created;
        return D3D_OK;
    }

    CGLTextureStorage m_storage;
};

}  // namespace vyxPlatform::gfx
