/*
 * Collects dialogues, their lines and each line's answers in call order, then Build writes them as
 * a CUsmWriter record file with one line type and one answer type. AddLine, AddAnswer and
 * SetAnswersFolder act on the last dialogue or line added and throw std::logic_error when there is
 * none, so calls must follow the nesting. Answers are encoded into 12-byte records as they are
 * added; lines are encoded only in Build.
 */
#include "DialogueWriter.h"

#include <stdexcept>

#include "UsmWriter.h"
#include "WriterUtil.h"

namespace vyxWriters {

void CDialogueWriter::AddDialogue(const std::string& folder) { m_dialogues.push_back(SDialogue{folder, {}}); }

void CDialogueWriter::AddLine(const Line& line) {
    if (m_dialogues.empty()) throw std::logic_error("CDialogueWriter: a line before any dialogue");
    // By default a line's answers go to a folder named after its id, so id 12 gives ANSWERS_12.
    m_dialogues.back().lines.push_back(SLine{line, "ANSWERS_" + std::to_string(line.id), {}});
}

void CDialogueWriter::AddLine(std::int32_t id, std::int32_t question, std::int32_t prescript) {
    Line line;
    line.id = id;
    line.question = question;
    line.prescript = prescript;
    AddLine(line);
}

CDialogueWriter::SLine& CDialogueWriter::LastLine() {
    if (m_dialogues.empty() || m_dialogues.back().lines.empty())
        throw std::logic_error("CDialogueWriter: an answer before any line");
    return m_dialogues.back().lines.back();
}

void CDialogueWriter::AddAnswer(std::int32_t next, std::int32_t text, std::int32_t script) {
    CByteWriter record;
    record.PutI32(next);
    record.PutI32(text);
    record.PutI32(script);
    LastLine().answers.push_back(record.Bytes());
}

void CDialogueWriter::SetAnswersFolder(const std::string& name) { LastLine().answersFolder = name; }

std::vector<std::uint8_t> CDialogueWriter::Build() const {
    CUsmWriter usm;
    std::vector<CUsmWriter::Field> lineFields;
    for (const char* name : {"x", "y", "w", "h"}) lineFields.push_back(CUsmWriter::Fixed(name, 4));
    lineFields.push_back(CUsmWriter::Fixed("bSelected", 1));
    // This field order must match the byte order in which each line record is written below: four
    // int32 values, the one-byte flag, then three int32 values, 29 bytes in all.
    for (const char* name : {"mID", "mQuestionID", "mPreQuestionID"}) lineFields.push_back(CUsmWriter::Fixed(name, 4));
    const int lineType = usm.AddType("DIALOG_REPLIC_T", lineFields);
    const int answerType = usm.AddType("DIALOG_ANSWER_T", {CUsmWriter::Fixed("mNextReplicID", 4),
                                                           CUsmWriter::Fixed("mAnswerID", 4),
                                                           CUsmWriter::Fixed("mResultID", 4)});
    for (const SDialogue& dialogue : m_dialogues) {
        // An empty folder name uses folder 0 instead of adding a folder.
        const int folder = dialogue.folder.empty() ? 0 : usm.AddFolder(dialogue.folder);
        std::vector<std::vector<std::uint8_t>> lines;
        for (const SLine& l : dialogue.lines) {
            CByteWriter record;
            for (std::int32_t v : {l.line.x, l.line.y, l.line.w, l.line.h}) record.PutI32(v);
            record.PutU8(l.line.selected);
            for (std::int32_t v : {l.line.id, l.line.question, l.line.prescript}) record.PutI32(v);
            lines.push_back(record.Bytes());
        }
        if (!lines.empty()) usm.AddRecords(folder, lineType, lines);
        for (const SLine& l : dialogue.lines) {
            if (l.answers.empty()) continue;
            // Lines without answers get no folder. An empty answers folder name puts the answers
            // beside the lines; any other name makes a new folder under the dialogue's.
            const int answers = l.answersFolder.empty() ? folder : usm.AddFolder(l.answersFolder, folder);
            usm.AddRecords(answers, answerType, l.answers);
        }
    }
    return usm.Build();
}

bool CDialogueWriter::Save(const std::string& path) const { return SaveBytes(path, Build()); }

}  // namespace vyxWriters
