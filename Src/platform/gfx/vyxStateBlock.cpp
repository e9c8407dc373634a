/*
 * Keeps a set of recorded Direct3D states: a CDeviceState holds the values, and a CStateMask marks
 * which of them belong to the block. A recording device fills both through State and Mask and
 * through the Hold and light setters. Capture then re-reads only the marked states from a device,
 * and Apply writes them back, shaders first. Textures, the stream and indices are held through
 * HoldReference for as long as the block keeps them.
 */
#include "platform/gfx/vyxStateBlock.h"

#include "platform/gfx/vyxHeldReference.h"

namespace vyxPlatform::gfx {

// Lets go of the objects the recorded state holds.
CStateBlock::~CStateBlock() {
    m_state.ReleaseObjects();
}

// stage indexes the textures array, so it must be a valid stage number. The mask bit makes Capture
// and Apply include it.
void CStateBlock::HoldTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
    HoldReference(m_state.textures[stage], texture);
    m_mask.textures.set(stage);
}

void CStateBlock::HoldStream(IDirect3DVertexBuffer8* buffer, UINT stride) {
    HoldReference(m_state.stream, buffer);
    m_state.streamStride = stride;
    m_mask.stream = true;
}

void CStateBlock::HoldIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) {
    HoldReference(m_state.indices, buffer);
    m_state.baseVertexIndex = baseVertexIndex;
    m_mask.indices = true;
}

// Grows the light list to reach index. Index 5 on an empty list makes six default-constructed
// slots.
CDeviceState::Light& CStateBlock::LightSlot(DWORD index) {
    if (m_state.lights.size() <= index) m_state.lights.resize(index + 1);
    return m_state.lights[index];
}

// set marks the slot as holding real light data, and Apply sends only slots marked this way.
void CStateBlock::SetLight(DWORD index, const D3DLIGHT8& light) {
    auto& slot = LightSlot(index);
    slot.light = light;
    slot.set = true;
    m_mask.lights.set(index);
}

void CStateBlock::EnableLight(DWORD index, bool enable) {
    LightSlot(index).enabled = enable;
    m_mask.lightEnables.set(index);
}

// Overwrites each marked value with the device's current one; unmarked states are neither read nor
// changed.
void CStateBlock::Capture(IDirect3DDevice8* device) {
    for (DWORD s = 0; s < D3DRS_COUNT; ++s)
        if (m_mask.renderStates.test(s)) device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s), &m_state.renderStates[s]);
    for (DWORD stage = 0; stage < D3DTSS_MAXSTAGES; ++stage)
        for (DWORD t = 0; t < D3DTSS_COUNT; ++t)
            if (m_mask.stageStates[stage].test(t))
                device->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(t),
                                             &m_state.stageStates[stage][t]);
    for (int slot = 0; slot < CDeviceState::kTransforms; ++slot)
        if (m_mask.transforms.test(slot))
            device->GetTransform(CDeviceState::TransformOfSlot(slot), &m_state.transforms[slot]);
    // Goes through SetLight and EnableLight, so the list grows as needed. A light or enable the
    // device fails to return keeps its old value.
    for (DWORD i = 0; i < CDeviceState::kLights; ++i) {
        if (m_mask.lights.test(i)) {
            D3DLIGHT8 light;
            if (SUCCEEDED(device->GetLight(i, &light))) SetLight(i, light);
        }
        if (m_mask.lightEnables.test(i)) {
            BOOL enabled = FALSE;
            if (SUCCEEDED(device->GetLightEnable(i, &enabled))) EnableLight(i, enabled != FALSE);
        }
    }
    if (m_mask.material) device->GetMaterial(&m_state.material);
    for (DWORD i = 0; i < D3DMAXUSERCLIPPLANES; ++i)
        if (m_mask.clipPlanes.test(i)) device->GetClipPlane(i, m_state.clipPlanes[i].data());
    for (DWORD stage = 0; stage < D3DTSS_MAXSTAGES; ++stage) {
        if (!m_mask.textures.test(stage)) continue;
        // GetTexture returns a counted reference. HoldTexture takes the block's own reference, so
        // the one from Get is released right after.
        IDirect3DBaseTexture8* texture = nullptr;
        device->GetTexture(stage, &texture);
        HoldTexture(stage, texture);
        if (texture) texture->Release();
    }
    // Only stream 0 is recorded, together with its stride.
    if (m_mask.stream) {
        IDirect3DVertexBuffer8* buffer = nullptr;
        UINT stride = 0;
        device->GetStreamSource(0, &buffer, &stride);
        HoldStream(buffer, stride);
        if (buffer) buffer->Release();
    }
    if (m_mask.indices) {
        IDirect3DIndexBuffer8* buffer = nullptr;
        UINT base = 0;
        device->GetIndices(&buffer, &base);
        HoldIndices(buffer, base);
        if (buffer) buffer->Release();
    }
    if (m_mask.vertexShader) device->GetVertexShader(&m_state.vertexShader);
    if (m_mask.pixelShader) device->GetPixelShader(&m_state.pixelShader);
    // Constants are read and written one register per call, so only the marked registers are
    // touched.
    for (DWORD r = 0; r < CDeviceState::kVertexConstants; ++r)
        if (m_mask.vertexConstants.test(r)) device->GetVertexShaderConstant(r, m_state.vertexConstants[r].data(), 1);
    for (DWORD r = 0; r < CDeviceState::kPixelConstants; ++r)
        if (m_mask.pixelConstants.test(r)) device->GetPixelShaderConstant(r, m_state.pixelConstants[r].data(), 1);
    if (m_mask.viewport) device->GetViewport(&m_state.viewport);
}

void CStateBlock::Apply(IDirect3DDevice8* device) const {
    // Shaders first: a vertex shader handle that is an FVF code resets nothing else.
    if (m_mask.vertexShader) device->SetVertexShader(m_state.vertexShader);
    if (m_mask.pixelShader) device->SetPixelShader(m_state.pixelShader);
    for (DWORD s = 0; s < D3DRS_COUNT; ++s)
        if (m_mask.renderStates.test(s)) device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s), m_state.renderStates[s]);
    for (DWORD stage = 0; stage < D3DTSS_MAXSTAGES; ++stage)
        for (DWORD t = 0; t < D3DTSS_COUNT; ++t)
            if (m_mask.stageStates[stage].test(t))
                device->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(t),
                                             m_state.stageStates[stage][t]);
    for (int slot = 0; slot < CDeviceState::kTransforms; ++slot)
        if (m_mask.transforms.test(slot)) device->SetTransform(CDeviceState::TransformOfSlot(slot), &m_state.transforms[slot]);
    // Walks the light list rather than kLights, because marked indices past its size have no slot.
    // A marked light whose data was never set is skipped, while its enable still goes out.
    for (DWORD i = 0; i < m_state.lights.size(); ++i) {
        const auto& slot = m_state.lights[i];
        if (m_mask.lights.test(i) && slot.set) device->SetLight(i, &slot.light);
        if (m_mask.lightEnables.test(i)) device->LightEnable(i, slot.enabled ? TRUE : FALSE);
    }
    if (m_mask.material) device->SetMaterial(&m_state.material);
    for (DWORD i = 0; i < D3DMAXUSERCLIPPLANES; ++i)
        if (m_mask.clipPlanes.test(i)) device->SetClipPlane(i, m_state.clipPlanes[i].data());
    for (DWORD stage = 0; stage < D3DTSS_MAXSTAGES; ++stage)
        if (m_mask.textures.test(stage)) device->SetTexture(stage, m_state.textures[stage]);
    if (m_mask.stream) device->SetStreamSource(0, m_state.stream, m_state.streamStride);
    if (m_mask.indices) device->SetIndices(m_state.indices, m_state.baseVertexIndex);
    for (DWORD r = 0; r < CDeviceState::kVertexConstants; ++r)
        if (m_mask.vertexConstants.test(r)) device->SetVertexShaderConstant(r, m_state.vertexConstants[r].data(), 1);
    for (DWORD r = 0; r < CDeviceState::kPixelConstants; ++r)
        if (m_mask.pixelConstants.test(r)) device->SetPixelShaderConstant(r, m_state.pixelConstants[r].data(), 1);
    if (m_mask.viewport) device->SetViewport(&m_state.viewport);
}

}  // namespace vyxPlatform::gfx
