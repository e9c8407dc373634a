// Writes strings files: record files ("USMFile#2") whose top-level folders are named after languages
// ("ENGLISH", "FRENCH", ...) and hold STRING_T records (id, the text with its NUL, its size).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vyxWriters {

class CStringsWriter {
public:
    // A text of the folder (folders are written in the order first named; "" is the top level).
    void Add(const std::string& folder, int id, const std::string& text);
    // A record whose text has length 0.
    void AddEmpty(const std::string& folder, int id);

    std::vector<std::uint8_t> Build() const;
    bool Save(const std::string& path) const;

private:
    struct Folder {
        std::string name;
        std::vector<std::vector<std::uint8_t>> records;
    };
    Folder& FolderNamed(const std::string& name);

    std::vector<Folder> m_folders;
};

}  // namespace vyxWriters
