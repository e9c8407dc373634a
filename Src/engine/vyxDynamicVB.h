// A vertex buffer the CPU fills every frame: appends lock with NOOVERWRITE, and a lock DISCARDs
// (the driver hands out fresh memory) at the first lock of a frame or when the buffer is full.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/gfx/vyxD3D8.h"

class CDynamicVBBase {
public:
    CDynamicVBBase(const CDynamicVBBase&) = delete;
    CDynamicVBBase& operator=(const CDynamicVBBase&) = delete;
    virtual ~CDynamicVBBase();

    void Unlock();
    // The engine asks for a discard at the start of every frame's render.
    void SetDiscardNext() { m_discardNext = true; }

    IDirect3DVertexBuffer8* GetBuffer() const { return m_buffer; }
    const DWORD* GetFVF() const { return &m_desc.FVF; }
    std::uint32_t GetCapacity() const { return m_capacity; }
    std::uint32_t GetWritePosition() const { return m_writePosition; }
    bool IsLocked() const { return m_locked; }

protected:
    CDynamicVBBase(IDirect3DDevice8* device, DWORD fvf, DWORD usage, std::uint32_t capacity, UINT vertexSize);
    void* LockVertices(std::uint32_t count, std::uint32_t* first, UINT vertexSize);

private:
    IDirect3DVertexBuffer8* m_buffer = nullptr;
    std::uint32_t m_writePosition = 0;
    bool m_locked = false;
    bool m_discardNext = true;
    D3DVERTEXBUFFER_DESC m_desc;
    std::uint32_t m_capacity;
};

// One variant per vertex size; they differ in nothing else.
template <UINT N>
class CDynamicVB final : public CDynamicVBBase {
public:
    CDynamicVB(IDirect3DDevice8* device, DWORD fvf, DWORD usage, std::uint32_t capacity)
        : CDynamicVBBase(device, fvf, usage, capacity, N) {}
    // `count` vertices to append; null (with *first 0) when they cannot be had.
    void* Lock(std::uint32_t count, std::uint32_t* first) { return LockVertices(count, first, N); }
    // Appends `count` vertices of N bytes; false (nothing written) when they cannot be had.
    bool Append(const void* vertices, std::uint32_t count, std::uint32_t* first) {
        void* out = Lock(count, first);
        if (!out) return false;
        std::memcpy(out, vertices, static_cast<std::size_t>(count) * N);
        Unlock();
        return true;
    }
};
