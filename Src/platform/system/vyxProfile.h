// The ".ini" profile functions the engine reads its configuration with, on the old Windows rules
// (sections, key=value lines, ';' comments, names compared without regard to case), with strings in
// place of caller-sized buffers.
#pragma once

#include <string>
#include <vector>

namespace vyxPlatform {

class CProfile {
public:
    // Section names in file order; a name met twice is listed once, as first spelled.
    // Every section in file order with its keys (each once) and values as GetString reads them:
    // one read of the file for callers that want all of it.
    struct KeyValue {
        std::string key;
        std::string value;
    };
    struct SectionEntries {
        std::string name;
        std::vector<KeyValue> keys;
    };
    static std::vector<SectionEntries> GetAll(const std::string& file);
    static std::vector<std::string> GetSectionNames(const std::string& file);
    // Key names of a section in file order (lines without '=' count as keys with empty values).
    static std::vector<std::string> GetKeyNames(const std::string& file, const std::string& section);
    // The value of the first occurrence of the key, trimmed, one pair of enclosing quotes removed.
    // False when the file, section or key is absent.
    static bool GetString(const std::string& file, const std::string& section, const std::string& key,
                          std::string& out);
    // Replaces the key's value in place, or adds the key at the end of its section, or adds the section
    // at the end of the file; every other byte of the file stays as it was. The file is replaced
    // atomically, under the lock file beside it (file + ".lock"). False (and logged) for names that
    // cannot be written as an ini line, a refused path, an unreadable file, a lock not had or a
    // failed write.
    static bool WriteString(const std::string& file, const std::string& section, const std::string& key,
                            const std::string& value);
};

}  // namespace vyxPlatform
