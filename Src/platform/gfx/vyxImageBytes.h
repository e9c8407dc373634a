// A read-only view of an image file in memory. Every read names its offset and is checked
// against the size first, so a reader of a damaged file fails instead of reading past the end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vyxPlatform::gfx {

class CImageBytes {
public:
    CImageBytes(const void* data, std::size_t size) : m_data(static_cast<const std::uint8_t*>(data)), m_size(size) {}

    std::size_t Size() const { return m_size; }
    // True when [offset, offset + length) lies inside the data (no overflow on huge values).
    bool Has(std::uint64_t offset, std::uint64_t length) const {
        return offset <= m_size && length <= m_size - offset;
    }
    // Only after Has(offset, length) said yes.
    const std::uint8_t* At(std::size_t offset) const { return m_data + offset; }

    // Little-endian reads; false (and *value untouched) past the end.
    bool U8(std::size_t offset, std::uint32_t* value) const { return Read(offset, 1, value); }
    bool U16(std::size_t offset, std::uint32_t* value) const { return Read(offset, 2, value); }
    bool U32(std::size_t offset, std::uint32_t* value) const { return Read(offset, 4, value); }

private:
    bool Read(std::size_t offset, int bytes, std::uint32_t* value) const {
        if (!Has(offset, bytes)) return false;
        std::uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | m_data[offset + i];
        *value = v;
        return true;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
};

}  // namespace vyxPlatform::gfx
