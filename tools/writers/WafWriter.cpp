/*
 * Lays out the .waf bytes from the entries in the order added; Save writes that layout to a path.
 */
#include "WafWriter.h"

#include "WriterUtil.h"

namespace vyxWriters {

void CWafWriter::AddEntry(std::uint32_t type, const Table& table) { m_entries.push_back(Entry{type, table}); }

std::vector<std::uint8_t> CWafWriter::Build() const {
    CByteWriter out;
    out.Bytes().resize(256, 0);
    out.PutF32(m_period);
    out.PutI32(m_count ? *m_count : static_cast<std::int32_t>(m_entries.size()));
    for (const Entry& entry : m_entries) {
        out.PutU32(entry.type);
        // Types without a table write only their four-byte type, so each entry takes 4 or 196
        // bytes.
        if (!HasTable(entry.type)) continue;
        for (float v : entry.table) out.PutF32(v);
    }
    return out.Bytes();
}

bool CWafWriter::Save(const std::string& path) const { return SaveBytes(path, Build()); }

}  // namespace vyxWriters
