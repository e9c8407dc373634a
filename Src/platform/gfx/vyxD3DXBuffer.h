// A block of bytes handed out by the D3DX functions (assembled shaders, error texts).
#pragma once

#include <atomic>
#include <vector>

#include "platform/gfx/vyxD3DX8.h"

namespace vyxPlatform::gfx {

class CD3DXBuffer final : public ID3DXBuffer {
public:
    // Zero-filled; one reference.
    explicit CD3DXBuffer(DWORD size);

    ULONG AddRef() override;
    ULONG Release() override;
    void* GetBufferPointer() override;
    DWORD GetBufferSize() override;

private:
    ~CD3DXBuffer() override = default;

    std::atomic<ULONG> m_references{1};
    std::vector<unsigned char> m_bytes;
};

}  // namespace vyxPlatform::gfx
