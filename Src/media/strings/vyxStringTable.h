// The game's localized texts: per language, texts by numeric id, read from the language folders of
// record files ("USMFile#2" with STRING_T records). Lookups answer in the current language.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "media/strings/vyxLanguageStrings.h"

class CUSMFile;

class CStringTable {
public:
    // Language indices and the folder names of the strings files.
    enum { kNone, kEnglish, kFrench, kSpanish, kItalian, kGerman, kAll, kLanguageCount };
    static const char* LanguageName(int index);
    // The index whose name equals `name` regardless of case; -1 for none.
    static int FindLanguage(const std::string& name);

    // Appends the texts of every language folder of the file; languages seen before receive the new
    // texts after their old ones. False when the file does not open.
    bool LoadStrings(const char* path);
    // The first language with that index becomes current; one never loaded leaves it as it was.
    void SelectLanguage(int index);
    // -1 while no language is current.
    int GetCurrentLanguage() const { return m_current ? m_current->GetIndex() : -1; }
    // The first text with that id in the current language, else null. Valid until the next load.
    const char* GetString(int id) const;

    CLanguageStrings& FindOrAddLanguage(int index);
    const std::vector<std::unique_ptr<CLanguageStrings>>& Languages() const { return m_languages; }

private:
    void ReadFolder(CUSMFile& file, CLanguageStrings& language);

    std::vector<std::unique_ptr<CLanguageStrings>> m_languages;   // in the order first seen
    CLanguageStrings* m_current = nullptr;
};
