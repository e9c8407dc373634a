// The directories of the ".pak" archives "data.pak", "data1.pak" ... "data9.pak" in the current
// directory, merged into one name map: a later archive replaces the entries of earlier ones.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "files/vyxEntryBytes.h"

class CPakArchives {
public:
    struct Entry {
        FILE* stream;
        std::int32_t offset;
        std::int32_t size;
        std::int32_t reserved[2];
    };

    CPakArchives() = default;
    ~CPakArchives();
    CPakArchives(const CPakArchives&) = delete;
    CPakArchives& operator=(const CPakArchives&) = delete;

    // Reads every archive that opens; damaged directories and records are skipped with a log line.
    void Load();
    bool IsEmpty() const { return m_entries.empty(); }
    const Entry* Find(std::string_view path) const;
    // The whole entry, unscrambled; false (logged) when the archive cannot deliver all of it.
    static bool ReadEntry(const Entry& entry, vyxLib::EntryBytes& out);

    // Lookup paths: a leading ".\" or "./" goes, '/' becomes '\', the rest is lower-cased.
    static std::string LookupName(std::string_view path);
    // Stored names: a leading ".\" or "./" goes and the rest is lower-cased; separators stay.
    static std::string StoredName(std::string_view name);

private:
    void LoadArchive(const std::string& fileName);

    std::vector<FILE*> m_streams;
    std::unordered_map<std::string, Entry> m_entries;
};
