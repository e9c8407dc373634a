/*
 * Collects registry keys and their values in call order and writes them as the "PLGREG1\n" store:
 * a key count, then per key its length-prefixed path, a value count, and each value's
 * length-prefixed name, uint32 type and length-prefixed data.
 */
#include "RegistryWriter.h"

#include "WriterUtil.h"

namespace vyxWriters {

namespace {

void PutText(CByteWriter& out, const std::string& text) {
    out.PutI32(static_cast<std::int32_t>(text.size()));
    out.PutString(text);
}

}  // namespace

void CRegistryWriter::AddKey(const std::string& path) { m_keys.push_back(Key{path, {}}); }

void CRegistryWriter::AddValue(const std::string& name, std::uint32_t type, const std::string& data) {
    // A value added before any key goes under kGameKey, so the back() below always has a key to
    // use.
    if (m_keys.empty()) AddKey(kGameKey);
    m_keys.back().values.push_back(Value{name, type, data});
}

std::vector<std::uint8_t> CRegistryWriter::Build() const {
    CByteWriter out;
    out.PutString("PLGREG1\n");
    out.PutI32(m_count.value_or(static_cast<std::int32_t>(m_keys.size())));
    for (const Key& key : m_keys) {
        PutText(out, key.path);
        out.PutI32(static_cast<std::int32_t>(key.values.size()));
        for (const Value& value : key.values) {
            PutText(out, value.name);
            out.PutU32(value.type);
            PutText(out, value.data);
        }
    }
    return out.Bytes();
}

bool CRegistryWriter::Save(const std::string& path) const { return SaveBytes(path, Build()); }

}  // namespace vyxWriters
