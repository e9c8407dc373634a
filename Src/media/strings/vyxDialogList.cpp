/*
 * Reads dialogue trees from a record file into m_dialogues. LoadDialogs declares the two record
 * types, adds a tree per numbered top-level folder, then enters each tree's folder and ReadLines
 * copies its lines, and each line's answers from its "ANSWERS_<id>" subfolder. The packed structs
 * have the declared types' field sizes in the same order, so record i of a read starts at i times
 * the struct size.
 */
#include "media/strings/vyxDialogList.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/vyxLog.h"
#include "media/usm/vyxUSMFile.h"
#include "media/usm/vyxUSMRecords.h"

namespace {

#pragma pack(push, 1)
// Packed to 29 bytes, matching ReplicType: four 4-byte fields, one 1-byte, three 4-byte.
struct SReplicRecord {
    std::int32_t x, y, w, h;
    std::uint8_t bSelected;
    std::int32_t mID, mQuestionID, mPreQuestionID;
};
struct SAnswerRecord {
    std::int32_t mNextReplicID, mAnswerID, mResultID;
};
#pragma pack(pop)

// Field order and sizes must stay in step with SReplicRecord, since records are copied into it
// byte for byte.
CUSMType ReplicType() {
    CUSMType type("DIALOG_REPLIC_T");
    for (const char* name : {"x", "y", "w", "h"}) type.AddField(name, 4);
    type.AddField("bSelected", 1);
    for (const char* name : {"mID", "mQuestionID", "mPreQuestionID"}) type.AddField(name, 4);
    return type;
}

CUSMType AnswerType() {
    CUSMType type("DIALOG_ANSWER_T");
    for (const char* name : {"mNextReplicID", "mAnswerID", "mResultID"}) type.AddField(name, 4);
    return type;
}

// memcpy because the packed records sit at unaligned offsets in the byte buffer; i must be below
// the count the reader returned.
template <typename Record>
Record RecordAt(const std::vector<std::uint8_t>& records, int i) {
    Record record;
    std::memcpy(&record, records.data() + static_cast<size_t>(i) * sizeof record, sizeof record);
    return record;
}

}  // namespace

// Clamped into [0, INT_MAX]: "007" gives 7, while "-3" and "abc" give 0 and are skipped as not a
// dialogue.
int CDialogList::FolderNumber(const std::string& name) {
    const long value = std::strtol(name.c_str(), nullptr, 10);
    return value > INT_MAX ? INT_MAX : value < 0 ? 0 : static_cast<int>(value);
}

// The index is a position in m_dialogues, not a dialogue's number.
const CDialogTree* CDialogList::GetDialogue(int index) const {
    return index >= 0 && static_cast<size_t>(index) < m_dialogues.size() ? &m_dialogues[static_cast<size_t>(index)]
                                                                         : nullptr;
}

bool CDialogList::Load(const char* path, CStringTable* strings) {
    m_strings = strings;
    return LoadDialogs(path);
}

bool CDialogList::LoadDialogs(const char* path) {
    CUSMFile file;
    if (!vyxLib::USMOpenToRead(file, path, "CDialogList", "dialogue file")) return false;
    file.DeclareType(ReplicType());
    file.DeclareType(AnswerType());

    // Each dialogue is read from a folder of this file as the file spells it ("007" is dialogue 7):
    // a new dialogue from its own folder, one loaded before from the first folder with its number.
    const size_t before = m_dialogues.size();
    std::vector<std::string> numbered;
    for (const std::string& name : vyxLib::USMSubfolders(file)) {
        const int number = FolderNumber(name);
        // A number met twice still adds a second dialogue: "007" and "7" both make a dialogue 7.
        if (number <= 0) continue;
        m_dialogues.emplace_back(number);
        numbered.push_back(name);
    }
    // A strings file given for the dialogues has none: it would load nothing without a word.
    if (numbered.empty()) vyxLib::LogPrint("CDialogList: '%s' holds no dialogue folders, no dialogues loaded", path);
    for (size_t i = 0; i < m_dialogues.size(); ++i) {
        std::string folder;
        if (i >= before) {
            folder = numbered[i - before];
        } else {
            for (const std::string& name : numbered)
                if (FolderNumber(name) == m_dialogues[i].GetId()) {
                    folder = name;
                    break;
                }
        }
        // A folder that cannot be entered leaves that dialogue's lines as they were.
        if (!vyxLib::USMEnterSubfolder(file, folder)) continue;
        ReadLines(file, m_dialogues[i]);
        // The leading ":" returns to the root, so the next folder name is looked up among the
        // top-level folders again.
        file.SetFolder(":");
    }
    file.Close();
    // True whenever the file opened, even if no folder held a dialogue.
    return true;
}

void CDialogList::ReadLines(CUSMFile& file, CDialogTree& dialogue) {
    std::vector<std::uint8_t> lines, answers;
    int lineCount = 0, answerCount = 0;
    // A folder without readable lines adds nothing to the dialogue.
    if (!vyxLib::USMReadAll(file, ReplicType(), lines, lineCount)) return;
    for (int i = 0; i < lineCount; ++i) {
        const auto record = RecordAt<SReplicRecord>(lines, i);
        CDialogReplic line;
        line.x = record.x;
        line.y = record.y;
        line.w = record.w;
        line.h = record.h;
        line.bSelected = record.bSelected;
        line.mID = record.mID;
        line.mQuestionID = record.mQuestionID;
        line.mPreQuestionID = record.mPreQuestionID;
        const std::string folder = vyxLib::USMFindSubfolder(file, "ANSWERS_" + std::to_string(record.mID));
        if (vyxLib::USMEnterSubfolder(file, folder)) {
            // The answer buffer is reused per line; only a successful read appends answers.
            if (vyxLib::USMReadAll(file, AnswerType(), answers, answerCount))
                for (int k = 0; k < answerCount; ++k) {
                    const auto answer = RecordAt<SAnswerRecord>(answers, k);
                    line.answers.push_back(CDialogAnswer{answer.mNextReplicID, answer.mAnswerID, answer.mResultID});
                }
            // ".." returns to the dialogue's folder, where the next line's answers folder is
            // searched.
            file.SetFolder("..");
        }
        // Appended after any lines the dialogue already had.
        dialogue.Lines().push_back(std::move(line));
    }
}
