// Writes the save containers of SerializeFile: an int32 snapshot count, then per snapshot the path in
// a zero-filled 260-byte field, the int32 data length and the data. Damaged containers for the tests
// come from raw snapshots and a stated count.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vyxWriters {

class CSaveContainerWriter {
public:
    static constexpr std::size_t kPathField = 260;

    // The path cut to 259 characters.
    void Add(const std::string& path, const std::string& data);
    // The path field filled as far as the path goes (260 characters leave no terminating zero) and a
    // stated length that need not match the data.
    void AddRaw(const std::string& path, std::int32_t length, const std::string& data);
    void SetCount(std::int32_t count) { m_count = count; }

    std::vector<std::uint8_t> Build() const;
    bool Save(const std::string& path) const;

private:
    struct Snapshot {
        std::string field;   // kPathField bytes
        std::int32_t length;
        std::string data;
    };
    std::vector<Snapshot> m_snapshots;
    std::optional<std::int32_t> m_count;
};

}  // namespace vyxWriters
