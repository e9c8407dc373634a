// The engine's nine dynamic vertex buffers, one per vertex format it streams, made at each device
// reset and deleted at each evict. Every renderer appends its per-frame geometry to the one of its
// format.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/vyxDynamicVB.h"

class CDynamicVBSet {
public:
    static constexpr std::uint32_t kCapacity = 3072;

    CDynamicVBSet() = default;
    CDynamicVBSet(const CDynamicVBSet&) = delete;
    CDynamicVBSet& operator=(const CDynamicVBSet&) = delete;

    // Any earlier set is deleted first.
    void Create(IDirect3DDevice8* device, DWORD usage);
    void Delete();
    bool IsCreated() const { return m_buffers[0] != nullptr; }
    // The first lock after this discards, in every buffer.
    void SetDiscardNext();

    CDynamicVB<12>* Position() const { return Get<12>(0); }
    CDynamicVB<24>* PositionNormal() const { return Get<24>(1); }
    CDynamicVB<32>* PositionNormalTex() const { return Get<32>(2); }
    CDynamicVB<40>* PositionNormalTex2() const { return Get<40>(3); }
    CDynamicVB<24>* PositionDiffuseTex() const { return Get<24>(4); }
    CDynamicVB<24>* PositionSpecularTex() const { return Get<24>(5); }
    CDynamicVB<32>* PositionDiffuseTex2() const { return Get<32>(6); }
    CDynamicVB<36>* PositionNormalDiffuseTex() const { return Get<36>(7); }
    CDynamicVB<36>* PositionNormalSpecularTex() const { return Get<36>(8); }

private:
    template <UINT N>
    CDynamicVB<N>* Get(std::size_t index) const {
        return static_cast<CDynamicVB<N>*>(m_buffers[index].get());
    }

    std::array<std::unique_ptr<CDynamicVBBase>, 9> m_buffers;
};
