// Writes ".pak" archives: the entries' data, then one scrambled 144-byte record per entry, then the
// negated record count.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vyxWriters {

class CPakWriter {
public:
    // Adds a file under `name` (a relative path with '\' separators, at most 127 characters).
    // False when the name does not fit a record.
    bool AddFile(const std::string& name, const std::string& data);
    // Adds a record as given, pointing anywhere: for archives damaged on purpose. The name fills the
    // 128-byte field as far as it goes, so one of 128 characters has no terminating zero.
    void AddRecord(const std::string& name, std::int32_t offset, std::int32_t size);

    // The bytes of the archive.
    std::vector<std::uint8_t> Build() const;
    bool Save(const std::string& path) const;

private:
    struct Record {
        std::string name;
        std::int32_t offset;
        std::int32_t size;
    };
    std::vector<std::uint8_t> m_data;   // entry data, already scrambled
    std::vector<Record> m_records;
};

// Packs every file below `folder` (recursively, in name order) into a pak at `output`; the names are
// the paths relative to the folder with '\' separators. Files whose relative path matches one of
// `excluded` (case-insensitive) stay out. False, with a message on stderr, on any failure.
bool PackFolder(const std::string& folder, const std::string& output, const std::vector<std::string>& excluded);

}  // namespace vyxWriters
