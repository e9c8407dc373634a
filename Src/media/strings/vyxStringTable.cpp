/*
 * Localized texts from record files. STRING_T records are read per language folder into a
 * CLanguageStrings found or added by language index, and the language chosen by SelectLanguage
 * answers GetString. Language indices are positions in kLanguageNames, matched against folder
 * names regardless of case.
 */
#include "media/strings/vyxStringTable.h"

#include <strings.h>

#include <cstring>

#include "engine/vyxLog.h"
#include "media/usm/vyxUSMFile.h"
#include "media/usm/vyxUSMRecords.h"

namespace {

// Indexed by the language enum, so the order must follow it.
constexpr const char* kLanguageNames[CStringTable::kLanguageCount] = {
    "None", "ENGLISH", "FRENCH", "SPANISH", "ITALIAN", "GERMAN", "ALL",
};

#pragma pack(push, 1)
// Packed to the declared layout: the text's data field lands in `str` as a buffer the reader
// allocated, which ReadFolder frees.
struct SStringRecord {
    std::int32_t id;
    char* str;
    std::int32_t size;
};
#pragma pack(pop)

CUSMType StringType() {
    CUSMType type("STRING_T");
    type.AddField("id", 4);
    type.AddDataField("str", "size");
    type.AddField("size", 4);
    return type;
}

}  // namespace

// Null for an index outside 0 to kLanguageCount - 1.
const char* CStringTable::LanguageName(int index) {
    return index >= 0 && index < kLanguageCount ? kLanguageNames[index] : nullptr;
}

// "english" and "English" both give 1; "None" and "ALL" match too.
int CStringTable::FindLanguage(const std::string& name) {
    for (int i = 0; i < kLanguageCount; ++i)
        if (strcasecmp(name.c_str(), kLanguageNames[i]) == 0) return i;
    return -1;
}

// unique_ptr keeps each language at a fixed address as the vector grows, so m_current and returned
// references stay valid.
CLanguageStrings& CStringTable::FindOrAddLanguage(int index) {
    for (const auto& language : m_languages)
        if (language->GetIndex() == index) return *language;
    m_languages.push_back(std::make_unique<CLanguageStrings>(index));
    return *m_languages.back();
}

// An index never added leaves m_current as it was.
void CStringTable::SelectLanguage(int index) {
    for (const auto& language : m_languages)
        if (language->GetIndex() == index) {
            m_current = language.get();
            return;
        }
}

const char* CStringTable::GetString(int id) const { return m_current ? m_current->Find(id) : nullptr; }

bool CStringTable::LoadStrings(const char* path) {
    CUSMFile file;
    if (!vyxLib::USMOpenToRead(file, path, "CStringTable", "strings file")) return false;
    file.DeclareType(StringType());

    // The language folders as the file spells them: "French" holds the French texts too. A name met
    // twice names its first folder only, so it is read once.
    struct SFolder {
        std::string name;
        int language;
    };
    std::vector<SFolder> folders;
    for (const std::string& name : vyxLib::USMSubfolders(file)) {
        const int language = FindLanguage(name);
        if (language < 0) continue;
        bool seen = false;
        // Compares exact spelling: "French" and "FRENCH" are both read into language 2, while a
        // second "French" is skipped.
        for (const SFolder& folder : folders) seen = seen || folder.name == name;
        if (seen) continue;
        // Adding here creates languages in the order their folders appear in the file.
        FindOrAddLanguage(language);
        folders.push_back(SFolder{name, language});
    }
    // A dialogue file given for the strings has none: it would load nothing without a word.
    if (folders.empty()) vyxLib::LogPrint("CStringTable: '%s' holds no language folders, no strings loaded", path);
    // Reads grouped by language index, each language's folders in file order, so "French" then
    // "FRENCH" append their texts in that order.
    for (int language = 0; language < kLanguageCount; ++language)
        for (const SFolder& folder : folders) {
            if (folder.language != language || !vyxLib::USMEnterSubfolder(file, folder.name)) continue;
            ReadFolder(file, FindOrAddLanguage(language));
            // Language folders are top-level, so ".." returns to the root for the next one.
            file.SetFolder("..");
        }
    file.Close();
    return true;
}

void CStringTable::ReadFolder(CUSMFile& file, CLanguageStrings& language) {
    std::vector<std::uint8_t> records;
    int count = 0;
    // A folder without STRING_T records adds nothing.
    if (!vyxLib::USMReadAll(file, StringType(), records, count)) return;
    for (int i = 0; i < count; ++i) {
        SStringRecord record;
        std::memcpy(&record, records.data() + static_cast<size_t>(i) * sizeof record, sizeof record);
        // The reader ends every data block with a NUL of its own, so the text stops inside it.
        language.AddString(record.id, record.str ? std::string(record.str) : std::string());
        // The copied text's buffer is freed here; a null str, from an empty data field, is
        // harmless to delete[].
        delete[] record.str;
    }
}
