// The game's dialogue trees, read from record files ("USMFile#2"): one top-level folder per dialogue,
// named by its number, holding its lines (DIALOG_REPLIC_T), and per line a folder "ANSWERS_<id>"
// holding the line's answers (DIALOG_ANSWER_T). Texts are ids into the string table.
#pragma once

#include <string>
#include <vector>

#include "media/strings/vyxDialogTree.h"

class CStringTable;
class CUSMFile;

class CDialogList {
public:
    // Remembers the string table, then LoadDialogs.
    bool Load(const char* path, CStringTable* strings);
    // Appends a dialogue per numbered folder of the file; dialogues loaded before receive the lines
    // of a folder with their number after their old ones. False when the file does not open.
    bool LoadDialogs(const char* path);

    CStringTable* GetStringTable() const { return m_strings; }
    const std::vector<CDialogTree>& Dialogues() const { return m_dialogues; }
    // Null for an index outside the list.
    const CDialogTree* GetDialogue(int index) const;

    // A folder name's dialogue number as atoi reads it (0 and below: not a dialogue).
    static int FolderNumber(const std::string& name);

private:
    void ReadLines(CUSMFile& file, CDialogTree& dialogue);

    CStringTable* m_strings = nullptr;
    std::vector<CDialogTree> m_dialogues;   // in the order first seen
};
