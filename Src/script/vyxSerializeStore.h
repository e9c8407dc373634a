// The scripts' save store: string keys to string values, kept in memory for the whole run and
// written to or read from a store file with Serialize.
//
// Store file (little-endian): int32 entry count, then per entry int32 key length, int32 value length,
// the key bytes, the value bytes. Files written before values could exceed 16,383 bytes hold nothing
// longer, so they read the same.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

class CSerializeStore {
public:
    void Write(const std::string& key, const std::string& value) { m_values[key] = value; }
    // The value, or "0" for a key never written (the key is not added).
    std::string Read(const std::string& key) const;
    void Clear() { m_values.clear(); }
    std::size_t Count() const { return m_values.size(); }

    // The store file's image, entries in the store's own order.
    std::string Encode() const;
    // Replaces the store with the entries of a file image. Counts and lengths are trusted only as far
    // as the bytes go: a damaged image keeps the entries before the damage and answers false with why.
    bool Decode(const std::string& bytes, std::string& error);

    // Replaces the file atomically; false (logged) when it cannot be written, the old file kept.
    bool Save(const std::string& path) const;
    // Empties the store, then reads the file whole: true when it was read. A missing file leaves the
    // store empty; so does a damaged one, which is logged.
    bool Load(const std::string& path);

private:
    std::unordered_map<std::string, std::string> m_values;
};
