/*
 * Texts are kept in order; a map from id to first index serves lookups.
 */
#include "media/strings/vyxLanguageStrings.h"

void CLanguageStrings::AddString(int id, const std::string& text) {
    // emplace leaves an existing id's first index unchanged.
    m_first.emplace(id, m_entries.size());
    m_entries.push_back(CStringEntry{text, id});
}

const char* CLanguageStrings::Find(int id) const {
    const auto found = m_first.find(id);
    return found == m_first.end() ? nullptr : m_entries[found->second].text.c_str();
}
