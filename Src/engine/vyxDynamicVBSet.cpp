/*
 * Builds the nine typed buffers in a fixed order. The indices must match the header's typed
 * getters, because Get casts by index without checking the vertex size.
 */
#include "engine/vyxDynamicVBSet.h"

void CDynamicVBSet::Create(IDirect3DDevice8* device, DWORD usage) {
    // Deleting first frees the old device buffers before any new one is created. Without it, a
    // repeated Create would hold two sets at once while the array assignment runs.
    Delete();
    m_buffers = {
        std::make_unique<CDynamicVB<12>>(device, D3DFVF_XYZ, usage, kCapacity),
        std::make_unique<CDynamicVB<24>>(device, D3DFVF_XYZ | D3DFVF_NORMAL, usage, kCapacity),
        std::make_unique<CDynamicVB<32>>(device, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, usage, kCapacity),
        std::make_unique<CDynamicVB<40>>(device, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2, usage, kCapacity),
        std::make_unique<CDynamicVB<24>>(device, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, usage, kCapacity),
        std::make_unique<CDynamicVB<24>>(device, D3DFVF_XYZ | D3DFVF_SPECULAR | D3DFVF_TEX1, usage, kCapacity),
        std::make_unique<CDynamicVB<32>>(device, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2, usage, kCapacity),
        std::make_unique<CDynamicVB<36>>(device, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, usage,
                                         kCapacity),
        std::make_unique<CDynamicVB<36>>(device, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_SPECULAR | D3DFVF_TEX1, usage,
                                         kCapacity),
    };
}

void CDynamicVBSet::Delete() {
    for (auto& buffer : m_buffers) buffer.reset();
}

void CDynamicVBSet::SetDiscardNext() {
    // Skips empty slots, so calling this before Create or after Delete does nothing.
    for (auto& buffer : m_buffers)
        if (buffer) buffer->SetDiscardNext();
}
