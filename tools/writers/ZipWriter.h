// Writes zip archives like "data.zip" through minizip: stored or deflated entries.
#pragma once

#include <string>
#include <vector>

namespace vyxWriters {

class CZipWriter {
public:
    // Entry names are written as given (mixed case, '/' separators).
    void AddFile(const std::string& name, const std::string& data, bool deflate = true);
    bool Save(const std::string& path) const;

private:
    struct Entry {
        std::string name;
        std::string data;
        bool deflate;
    };
    std::vector<Entry> m_entries;
};

}  // namespace vyxWriters
