/*
 * Keeps each snapshot as a zero-padded 260-byte path field, a stated length and the data; Build
 * writes them after an int32 count, which SetCount can override.
 */
#include "SaveContainerWriter.h"

#include "WriterUtil.h"

namespace vyxWriters {

void CSaveContainerWriter::Add(const std::string& path, const std::string& data) {
    // Cutting the path to 259 characters always leaves at least one zero in the field; for
    // example, a 300-character path keeps 259 characters and a terminator.
    AddRaw(path.substr(0, kPathField - 1), static_cast<std::int32_t>(data.size()), data);
}

void CSaveContainerWriter::AddRaw(const std::string& path, std::int32_t length, const std::string& data) {
    std::string field = path.substr(0, kPathField);
    field.resize(kPathField, '\0');
    m_snapshots.push_back(Snapshot{field, length, data});
}

std::vector<std::uint8_t> CSaveContainerWriter::Build() const {
    CByteWriter out;
    out.PutI32(m_count.value_or(static_cast<std::int32_t>(m_snapshots.size())));
    for (const Snapshot& snapshot : m_snapshots) {
        out.PutString(snapshot.field);
        out.PutI32(snapshot.length);
        out.PutString(snapshot.data);
    }
    return out.Bytes();
}

bool CSaveContainerWriter::Save(const std::string& path) const { return SaveBytes(path, Build()); }

}  // namespace vyxWriters
