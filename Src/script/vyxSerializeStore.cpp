/*
 * Keeps the store's string map and converts it to and from a little-endian image. Encode writes
 * the count and then each entry's two lengths and bytes. Decode walks the same layout through a
 * byte cursor. Save and Load connect these to files through an atomic write and DecodeSaveFile.
 */
#include "script/vyxSerializeStore.h"

#include <algorithm>
#include <string>

#include "platform/system/vyxAtomicFile.h"
#include "script/vyxSaveFileImage.h"

std::string CSerializeStore::Read(const std::string& key) const {
    const auto found = m_values.find(key);
    // A missing key reads as "0" and is not inserted.
    return found == m_values.end() ? std::string("0") : found->second;
}

std::string CSerializeStore::Encode() const {
    size_t size = 4;
    // Exact image size: 4 bytes for the count, then 8 per entry for its two lengths, plus the
    // bytes. One entry "ab" → "1" needs 4 + 8 + 2 + 1 = 15.
    for (const auto& [key, value] : m_values) size += 8 + key.size() + value.size();
    std::string out;
    out.reserve(size);
    vyxLib::AppendI32(out, static_cast<std::int32_t>(m_values.size()));
    for (const auto& [key, value] : m_values) {
        vyxLib::AppendI32(out, static_cast<std::int32_t>(key.size()));
        vyxLib::AppendI32(out, static_cast<std::int32_t>(value.size()));
        out += key;
        out += value;
    }
    return out;
}

bool CSerializeStore::Decode(const std::string& bytes, std::string& error) {
    // Cleared first, so a refused image leaves only the entries decoded before the damage.
    m_values.clear();
    CByteCursor in(bytes.data(), bytes.size());
    std::int32_t count;
    if (!vyxLib::TakeCount(in, count, "entry", error)) return false;
    // Every entry takes at least its two lengths: a count beyond that is not believed.
    m_values.reserve(std::min(static_cast<size_t>(count), in.Remaining() / 8));
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t keyLength, valueLength;
        if (!vyxLib::TakeI32(in, keyLength) || !vyxLib::TakeI32(in, valueLength))
            return error = "ends after " + std::to_string(i) + " of " + std::to_string(count) + " entries", false;
        if (keyLength < 0 || valueLength < 0) return error = "negative length in entry " + std::to_string(i), false;
        const std::uint8_t* key = in.Take(static_cast<size_t>(keyLength));
        // The value is taken only after the key succeeded; a short take of either ends decoding.
        const std::uint8_t* value = key ? in.Take(static_cast<size_t>(valueLength)) : nullptr;
        if (!value) return error = "entry " + std::to_string(i) + " is longer than the bytes left", false;
        // TextOf stops at the first zero byte, so the stored text ends there. A repeated key keeps
        // its later value.
        m_values.insert_or_assign(vyxLib::TextOf(key, static_cast<size_t>(keyLength)),
                                  vyxLib::TextOf(value, static_cast<size_t>(valueLength)));
    }
    return true;
}

bool CSerializeStore::Save(const std::string& path) const { return vyxPlatform::CAtomicFile::Write(path, Encode()); }

bool CSerializeStore::Load(const std::string& path) {
    // Cleared up front, so an unreadable file, which DecodeSaveFile reports without logging, also
    // leaves the store empty.
    m_values.clear();
    if (vyxLib::DecodeSaveFile(path, "Serialize",
                               [this](const std::string& bytes, std::string& error) { return Decode(bytes, error); }))
        return true;
    // A store is a whole: what came before the damage would be half a saved game.
    m_values.clear();
    return false;
}
