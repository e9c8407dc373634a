// Writes ".waf" shader sets: 256 unread bytes, the period, the entry count, then each entry's type
// and, for the deformer types, its 8 x 6 table of floats. Used by the tests (damaged files are cut
// from what was written) and by pelagon-tool.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vyxWriters {

class CWafWriter {
public:
    using Table = std::array<float, 48>;  // row by row, 8 rows of 6

    // Types 0 (sine wave), 2 (twist), 3 (wings) and 4 (fin) carry a table.
    static bool HasTable(std::uint32_t type) { return type == 0 || type == 2 || type == 3 || type == 4; }

    void SetPeriod(float period) { m_period = period; }
    // An entry; the table is written only for the types that carry one.
    void AddEntry(std::uint32_t type, const Table& table = {});
    // Writes this count in place of the number of entries (for damaged files).
    void SetCount(std::int32_t count) { m_count = count; }

    std::vector<std::uint8_t> Build() const;
    bool Save(const std::string& path) const;

private:
    struct Entry {
        std::uint32_t type;
        Table table;
    };
    float m_period = 1.0f;
    std::optional<std::int32_t> m_count;
    std::vector<Entry> m_entries;
};

}  // namespace vyxWriters
