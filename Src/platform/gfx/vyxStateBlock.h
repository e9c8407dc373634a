// A Direct3D state block: a set of recorded states and their values. Works through the device
// interface only (Capture reads with Get*, Apply writes with Set*), so any backend can keep them.
#pragma once

#include "platform/gfx/vyxDeviceState.h"

namespace vyxPlatform::gfx {

class CStateBlock {
public:
    CStateBlock() = default;
    explicit CStateBlock(const CStateMask& mask) : m_mask(mask) {}
    CStateBlock(const CStateBlock&) = delete;
    CStateBlock& operator=(const CStateBlock&) = delete;
    ~CStateBlock();

    // While recording, the device writes values here and marks them in the mask.
    CDeviceState& State() { return m_state; }
    CStateMask& Mask() { return m_mask; }
    // The objects a block names are held while it names them.
    void HoldTexture(DWORD stage, IDirect3DBaseTexture8* texture);
    void HoldStream(IDirect3DVertexBuffer8* buffer, UINT stride);
    void HoldIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex);
    void SetLight(DWORD index, const D3DLIGHT8& light);
    void EnableLight(DWORD index, bool enable);

    // Refreshes the recorded states from the device's current ones.
    void Capture(IDirect3DDevice8* device);
    // Sets the recorded states on the device.
    void Apply(IDirect3DDevice8* device) const;

private:
    CDeviceState::Light& LightSlot(DWORD index);

    CDeviceState m_state;
    CStateMask m_mask;
};

}  // namespace vyxPlatform::gfx
