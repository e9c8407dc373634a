/*
 * Implements the dynamic vertex buffer. The constructor creates the device buffer. LockVertices
 * hands out the next free span and advances the write position, and Unlock closes the open lock.
 */
#include "engine/vyxDynamicVB.h"

CDynamicVBBase::CDynamicVBBase(IDirect3DDevice8* device, DWORD fvf, DWORD usage, std::uint32_t capacity,
                               UINT vertexSize)
    : m_capacity(capacity) {
    m_desc.Format = D3DFMT_VERTEXDATA;
    m_desc.Type = D3DRTYPE_VERTEXBUFFER;
    m_desc.Usage = usage | D3DUSAGE_WRITEONLY;
    m_desc.Pool = D3DPOOL_DEFAULT;
    m_desc.Size = capacity * vertexSize;
    m_desc.FVF = fvf;
    // A failed creation leaves the buffer null, so every later lock returns null.
    if (device && FAILED(device->CreateVertexBuffer(m_desc.Size, m_desc.Usage, fvf, D3DPOOL_DEFAULT, &m_buffer)))
        m_buffer = nullptr;
}

CDynamicVBBase::~CDynamicVBBase() {
    Unlock();
    if (m_buffer) m_buffer->Release();
}

void* CDynamicVBBase::LockVertices(std::uint32_t count, std::uint32_t* first, UINT vertexSize) {
    if (first) *first = 0;
    if (count > m_capacity || !m_buffer) return nullptr;
    DWORD flags = D3DLOCK_NOOVERWRITE;
    // For example, with capacity 3072, position 3000 and count 100, the total 3100 exceeds 3072.
    // The lock therefore discards, the vertices start at 0, and the position becomes 100.
    if (m_discardNext || m_writePosition + count > m_capacity) {
        m_discardNext = false;
        m_writePosition = 0;
        flags = D3DLOCK_DISCARD;
    }
    BYTE* data = nullptr;
    if (FAILED(m_buffer->Lock(m_writePosition * vertexSize, count * vertexSize, &data, flags)) || !data) return nullptr;
    m_locked = true;
    if (first) *first = m_writePosition;
    m_writePosition += count;
    return data;
}

void CDynamicVBBase::Unlock() {
    if (!m_locked) return;
    if (m_buffer) m_buffer->Unlock();
    m_locked = false;
}
