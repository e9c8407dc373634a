/*
 * Keeps entries as stated key and value lengths followed by their joined bytes; Build writes an
 * int32 count, which SetCount can override, and then each entry.
 */
#include "SaveStoreWriter.h"

#include "WriterUtil.h"

namespace vyxWriters {

void CSaveStoreWriter::Add(const std::string& key, const std::string& value) {
    // The key and value are stored back to back; for example, key "ab" and value "xyz" give
    // lengths 2 and 3 and the bytes "abxyz".
    AddRaw(static_cast<std::int32_t>(key.size()), static_cast<std::int32_t>(value.size()), key + value);
}

void CSaveStoreWriter::AddRaw(std::int32_t keyLength, std::int32_t valueLength, const std::string& bytes) {
    m_entries.push_back(Entry{keyLength, valueLength, bytes});
}

std::vector<std::uint8_t> CSaveStoreWriter::Build() const {
    CByteWriter out;
    out.PutI32(m_count.value_or(static_cast<std::int32_t>(m_entries.size())));
    for (const Entry& entry : m_entries) {
        out.PutI32(entry.keyLength);
        out.PutI32(entry.valueLength);
        out.PutString(entry.bytes);
    }
    return out.Bytes();
}

bool CSaveStoreWriter::Save(const std::string& path) const { return SaveBytes(path, Build()); }

}  // namespace vyxWriters
