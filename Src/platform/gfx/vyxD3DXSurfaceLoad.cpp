// D3DX surface loads: from memory and from another surface, converted and scaled as D3DX does.
#include <string>

#include "platform/gfx/vyxD3DX8.h"
#include "platform/gfx/vyxGfxLog.h"
#include "platform/gfx/vyxSurfaceTransfer.h"

using vyxPlatform::gfx::CSurfaceTransfer;
using vyxPlatform::gfx::GfxLog;

// The palettes are ignored. The source counts as right by bottom pixels from the start of the
// data, and the rectangle itself is passed on to Load, so rect {2,3,10,8} describes a 10x8 source.
HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface8* destination, const PALETTEENTRY*, const RECT* destRect,
                                  const void* source, D3DFORMAT sourceFormat, UINT sourcePitch, const PALETTEENTRY*,
                                  const RECT* sourceRect, DWORD filter, D3DCOLOR colorKey) {
    // The memory's extent is only known through its rectangle.
    if (!destination || !source || !sourceRect || sourceRect->left < 0 || sourceRect->top < 0 ||
        sourceRect->right <= sourceRect->left || sourceRect->bottom <= sourceRect->top || sourcePitch == 0) {
        GfxLog("D3DXLoadSurfaceFromMemory: needs a surface, the data, its pitch and its rectangle");
        return D3DERR_INVALIDCALL;
    }
    CSurfaceTransfer::Source from;
    from.bits = static_cast<const std::uint8_t*>(source);
    from.pitch = sourcePitch;
    from.format = sourceFormat;
    from.width = static_cast<UINT>(sourceRect->right);
    from.height = static_cast<UINT>(sourceRect->bottom);
    return CSurfaceTransfer::Load(destination, destRect, from, sourceRect, filter, colorKey);
}

// Locks the whole source read-only, describes it by its locked pitch and full size, and passes the
// caller's rectangle on to Load. The source is unlocked after Load whatever it returns.
HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface8* destination, const PALETTEENTRY*, const RECT* destRect,
                                   IDirect3DSurface8* source, const PALETTEENTRY*, const RECT* sourceRect,
                                   DWORD filter, D3DCOLOR colorKey) {
    D3DSURFACE_DESC desc;
    if (!destination || !source || FAILED(source->GetDesc(&desc))) return D3DERR_INVALIDCALL;
    // A surface cannot load from itself, because it would be locked for reading while also being
    // the destination.
    if (source == destination) {
        GfxLog("D3DXLoadSurfaceFromSurface: a surface cannot load from itself");
        return D3DERR_INVALIDCALL;
    }
    D3DLOCKED_RECT locked;
    if (FAILED(source->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        GfxLog("D3DXLoadSurfaceFromSurface: the source cannot be read");
        return D3DERR_INVALIDCALL;
    }
    CSurfaceTransfer::Source from;
    from.bits = static_cast<const std::uint8_t*>(locked.pBits);
    from.pitch = static_cast<UINT>(locked.Pitch);
    from.format = desc.Format;
    from.width = desc.Width;
    from.height = desc.Height;
    const HRESULT result = CSurfaceTransfer::Load(destination, destRect, from, sourceRect, filter, colorKey);
    source->UnlockRect();
    return result;
}
