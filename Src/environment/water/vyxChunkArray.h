// An append-only array of 16- or 32-bit words in doubling chunks, collapsed once into one buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CChunkArray {
public:
    void Store(std::uint16_t value) { Append(&value, sizeof(value)); }
    void Store(std::uint32_t value) { Append(&value, sizeof(value)); }
    std::size_t GetSize() const { return m_size; }  // bytes stored
    // All chunks copied into one buffer owned by the array; a fresh one on every call.
    const std::uint8_t* Collapse();
    void Clear();

private:
    void Append(const void* data, std::size_t bytes);

    struct Chunk {
        std::unique_ptr<std::uint8_t[]> data;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };
    std::vector<Chunk> m_chunks;
    std::size_t m_size = 0;
    std::unique_ptr<std::uint8_t[]> m_collapsed;
};
