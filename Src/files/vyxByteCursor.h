// Reads little-endian records from a file image held in memory, never past its end. Every take
// either succeeds whole or leaves the cursor where it was, so a loader refuses a short file by
// checking one result per section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

class CByteCursor {
public:
    CByteCursor(const void* data, std::size_t size)
        : m_data(static_cast<const std::uint8_t*>(data)), m_size(data ? size : 0) {}

    std::size_t Position() const { return m_position; }
    std::size_t Remaining() const { return m_size - m_position; }
    // True when `count` items of `itemSize` bytes lie ahead (no overflow for large counts).
    bool Has(std::size_t itemSize, std::size_t count) const {
        return itemSize == 0 || count <= Remaining() / itemSize;
    }

    // The next `size` bytes, or null (nothing consumed) when the image ends first.
    const std::uint8_t* Take(std::size_t size) {
        if (size > Remaining()) return nullptr;
        const std::uint8_t* at = m_data + m_position;
        m_position += size;
        return at;
    }
    bool Copy(void* out, std::size_t size) {
        const std::uint8_t* at = Take(size);
        if (!at) return false;
        if (size) std::memcpy(out, at, size);
        return true;
    }
    bool Skip(std::size_t size) { return Take(size) != nullptr; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

// Copies `count` records, byte for byte, into `out` from a cursor or any source with the same Has
// and Copy; false when fewer bytes are left.
template <typename Source, typename T, typename Allocator>
bool TakeRecords(Source& in, std::size_t count, std::vector<T, Allocator>& out) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (!in.Has(sizeof(T), count)) return false;
    out.resize(count);
    return in.Copy(out.data(), count * sizeof(T));
}
