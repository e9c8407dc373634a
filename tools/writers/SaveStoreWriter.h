// Writes the save stores of Serialize: an int32 entry count, then per entry the int32 key and value
// lengths and their bytes. Damaged stores for the tests come from the raw entries and a stated count.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vyxWriters {

class CSaveStoreWriter {
public:
    void Add(const std::string& key, const std::string& value);
    // An entry whose stated lengths need not match the bytes that follow them.
    void AddRaw(std::int32_t keyLength, std::int32_t valueLength, const std::string& bytes);
    // The count written in place of the number of entries.
    void SetCount(std::int32_t count) { m_count = count; }

    std::vector<std::uint8_t> Build() const;
    bool Save(const std::string& path) const;

private:
    struct Entry {
        std::int32_t keyLength, valueLength;
        std::string bytes;
    };
    std::vector<Entry> m_entries;
    std::optional<std::int32_t> m_count;
};

}  // namespace vyxWriters
