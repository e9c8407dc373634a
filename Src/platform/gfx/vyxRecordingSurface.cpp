/*
 * Pairs a recording resource with a CMemorySurface that holds the bytes. Create hands back the
 * memory surface. Release deletes the pair when the count reaches zero, and the destructor
 * destroys the surface through its owner.
 */
#include "platform/gfx/vyxRecordingSurface.h"

#include "platform/gfx/vyxRecordingDevice.h"

namespace vyxPlatform::gfx {

IDirect3DSurface8* CRecordingSurface::Create(CRecordingDevice* device, const char* kind, const D3DSURFACE_DESC& desc) {
    return (new CRecordingSurface(device, kind, desc))->m_surface;
}

CRecordingSurface::CRecordingSurface(CRecordingDevice* device, const char* kind, const D3DSURFACE_DESC& desc)
    : CRecordingResource(device, kind, desc.Pool), m_surface(new CMemorySurface(device, this, desc)) {}

CRecordingSurface::~CRecordingSurface() {
    CMemorySurfaceOwner::Destroy(m_surface);
}

ULONG CRecordingSurface::Release() {
    ULONG left = 0;
    if (DropReference(&left)) delete this;
    return left;
}

}  // namespace vyxPlatform::gfx
