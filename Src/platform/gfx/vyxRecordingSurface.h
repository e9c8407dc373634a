// A surface the caller made on the recording device (a depth-stencil surface): a memory surface
// counted among the caller's default-pool resources, so that Reset waits for its release as
// Direct3D does.
#pragma once

#include "platform/gfx/vyxMemorySurface.h"
#include "platform/gfx/vyxRecordingResource.h"

namespace vyxPlatform::gfx {

class CRecordingSurface final : public IUnknown, public CRecordingResource {
public:
    // The surface holds the one reference the caller receives.
    static IDirect3DSurface8* Create(CRecordingDevice* device, const char* kind, const D3DSURFACE_DESC& desc);

    ULONG AddRef() override { return AddReference(); }
    ULONG Release() override;

private:
    CRecordingSurface(CRecordingDevice* device, const char* kind, const D3DSURFACE_DESC& desc);
    ~CRecordingSurface() override;

    CMemorySurface* m_surface;
};

}  // namespace vyxPlatform::gfx
