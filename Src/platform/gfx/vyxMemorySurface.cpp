/*
 * Implements an in-memory IDirect3DSurface8. The constructor sizes a zero-filled byte buffer from
 * the format's layout, LockRect hands out a pointer into that buffer at the requested corner along
 * with the row pitch, and UnlockRect only clears the lock flag. Reference counts go to the owner
 * when there is one; otherwise the surface keeps its own count and deletes itself when it reaches
 * zero.
 */
#include "platform/gfx/vyxMemorySurface.h"

#include "platform/gfx/vyxGfxLog.h"
#include "platform/gfx/vyxTextureFormat.h"

namespace vyxPlatform::gfx {

CMemorySurface::CMemorySurface(IDirect3DDevice8* device, IUnknown* owner, const D3DSURFACE_DESC& desc)
    : m_device(device), m_owner(owner), m_desc(desc) {
    const CTextureFormat* layout = CTextureFormat::Find(desc.Format);
    // Depth and other formats no texture holds: no pixels to lock.
    if (layout) {
        m_pitch = layout->Pitch(desc.Width);
        m_bytes.assign(static_cast<std::size_t>(layout->LevelBytes(desc.Width, desc.Height)), 0);
    }
    m_desc.Size = static_cast<UINT>(m_bytes.size());
}

ULONG CMemorySurface::AddRef() {
    return m_owner ? m_owner->AddRef() : ++m_references;
}

ULONG CMemorySurface::Release() {
    // With an owner, the surface's own count is never changed, so Release never deletes an owned
    // surface; the owner's count is returned.
    if (m_owner) return m_owner->Release();
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
}

HRESULT CMemorySurface::GetDevice(IDirect3DDevice8** device) {
    if (!device) return D3DERR_INVALIDCALL;
    m_device->AddRef();
    *device = m_device;
    return D3D_OK;
}

HRESULT CMemorySurface::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = m_desc;
    return D3D_OK;
}

HRESULT CMemorySurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD) {
    const CTextureFormat* layout = CTextureFormat::Find(m_desc.Format);
    // Only one lock at a time: a second LockRect before UnlockRect fails.
    if (!locked || m_locked || !layout) return D3DERR_INVALIDCALL;
    const RECT whole{0, 0, static_cast<LONG>(m_desc.Width), static_cast<LONG>(m_desc.Height)};
    const RECT area = rect ? *rect : whole;
    // Right and bottom are exclusive: a 4x4 surface accepts {0,0,4,4} but refuses {0,0,5,4} and
    // any empty rectangle.
    if (area.left < 0 || area.top < 0 || area.left >= area.right || area.top >= area.bottom ||
        area.right > whole.right || area.bottom > whole.bottom) {
        GfxLog("Direct3D: LockRect outside the surface");
        return D3DERR_INVALIDCALL;
    }
    locked->Pitch = static_cast<INT>(m_pitch);
    // Only the start moves to the rectangle's corner; the pitch stays the full row's, so the
    // caller steps rows by m_pitch.
    locked->pBits = m_bytes.data() + layout->Offset(m_pitch, static_cast<UINT>(area.left), static_cast<UINT>(area.top));
    m_locked = true;
    return D3D_OK;
}

HRESULT CMemorySurface::UnlockRect() {
    if (!m_locked) return D3DERR_INVALIDCALL;
    m_locked = false;
    return D3D_OK;
}

}  // namespace vyxPlatform::gfx
