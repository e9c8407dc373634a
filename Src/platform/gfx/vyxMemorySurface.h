// A surface whose pixels live in memory: the levels of the recording device's textures, its image
// surfaces and render targets. A surface that belongs to a texture counts its references on the
// texture, as Direct3D's level surfaces do.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/gfx/vyxD3D8.h"

namespace vyxPlatform::gfx {

class CMemorySurface final : public IDirect3DSurface8 {
public:
    // `owner` null: the surface counts its own references and starts with one.
    CMemorySurface(IDirect3DDevice8* device, IUnknown* owner, const D3DSURFACE_DESC& desc);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    std::vector<std::uint8_t>& Bytes() { return m_bytes; }
    // The object that counts the surface's references (a texture, a caller's surface), or null.
    IUnknown* Owner() const { return m_owner; }
    UINT Pitch() const { return m_pitch; }

private:
    ~CMemorySurface() override = default;
    friend class CMemorySurfaceOwner;

    IDirect3DDevice8* m_device;
    IUnknown* m_owner;
    std::atomic<ULONG> m_references{1};
    D3DSURFACE_DESC m_desc;
    UINT m_pitch = 0;
    std::vector<std::uint8_t> m_bytes;
    bool m_locked = false;
};

// Deletes the level surfaces a texture owns.
class CMemorySurfaceOwner {
public:
    static void Destroy(CMemorySurface* surface) { delete surface; }
};

}  // namespace vyxPlatform::gfx
