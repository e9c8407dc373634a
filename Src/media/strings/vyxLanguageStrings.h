// The texts of one language, by numeric id, in the order the strings files gave them.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

struct CStringEntry {
    std::string text;
    int id = 0;
};

class CLanguageStrings {
public:
    explicit CLanguageStrings(int index) : m_index(index) {}

    int GetIndex() const { return m_index; }
    // Appends a copy of the text; an id given before keeps its first text for lookups.
    void AddString(int id, const std::string& text);
    // The first text with that id, or null. Valid until the next AddString.
    const char* Find(int id) const;
    const std::vector<CStringEntry>& Entries() const { return m_entries; }

private:
    int m_index;
    std::vector<CStringEntry> m_entries;
    std::unordered_map<int, size_t> m_first;   // id -> its first entry
};
