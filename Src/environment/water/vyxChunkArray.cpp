/*
 * Gathers 16- and 32-bit words in chunks of 4096, 8192, 16384… bytes, so appending never moves
 * stored data. Collapse copies the used part of each chunk, in order, into one buffer.
 */
#include "environment/water/vyxChunkArray.h"

#include <cstring>

void CChunkArray::Append(const void* data, std::size_t bytes) {
    // A word that does not fit the last chunk's remainder starts a new chunk. The leftover bytes
    // stay unused, and Collapse skips them.
    if (m_chunks.empty() || m_chunks.back().used + bytes > m_chunks.back().capacity) {
        Chunk chunk;
        chunk.capacity = m_chunks.empty() ? 4096 : m_chunks.back().capacity * 2;
        chunk.data = std::make_unique<std::uint8_t[]>(chunk.capacity);
        m_chunks.push_back(std::move(chunk));
    }
    Chunk& chunk = m_chunks.back();
    std::memcpy(chunk.data.get() + chunk.used, data, bytes);
    chunk.used += bytes;
    m_size += bytes;
}

const std::uint8_t* CChunkArray::Collapse() {
    // The buffer has at least one byte, so an empty array still gives a non-null pointer.
    // Replacing the previous buffer frees it, which leaves pointers returned by earlier calls
    // dangling.
    m_collapsed = std::make_unique<std::uint8_t[]>(m_size ? m_size : 1);
    std::size_t at = 0;
    for (const Chunk& chunk : m_chunks) {
        std::memcpy(m_collapsed.get() + at, chunk.data.get(), chunk.used);
        at += chunk.used;
    }
    return m_collapsed.get();
}

void CChunkArray::Clear() {
    m_chunks.clear();
    m_size = 0;
    m_collapsed.reset();
}
