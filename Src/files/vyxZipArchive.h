// "data.zip", the last place the virtual file system looks: opened once, its entry names listed in
// lower case, kept open until exit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "files/vyxEntryBytes.h"

class CZipArchive {
public:
    CZipArchive() = default;
    ~CZipArchive();
    CZipArchive(const CZipArchive&) = delete;
    CZipArchive& operator=(const CZipArchive&) = delete;

    // Opens the archive and lists its entries; a missing file leaves the archive empty.
    void Open(const char* fileName);
    bool IsOpen() const { return m_zip != nullptr; }
    bool Contains(const std::string& entryName) const { return m_names.count(entryName) != 0; }
    // The whole entry, inflated; false (logged) on a damaged entry: a short read, a bad checksum, or
    // sizes the archive cannot hold.
    bool ReadEntry(const std::string& entryName, vyxLib::EntryBytes& out) const;

    // Entry names: a leading ".\" or "./" goes, '\' becomes '/', the rest is lower-cased.
    static std::string EntryName(std::string_view path);

private:
    void* m_zip = nullptr;   // unzFile
    std::string m_fileName;
    std::uint64_t m_fileSize = 0;
    std::unordered_set<std::string> m_names;
};
