// Writes dialogue files: record files ("USMFile#2") with one top-level folder per dialogue, named by
// its number, holding its lines (DIALOG_REPLIC_T), and per line a folder "ANSWERS_<line id>" below
// the dialogue's holding the line's answers (DIALOG_ANSWER_T). Texts and scripts are string ids.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vyxWriters {

class CDialogueWriter {
public:
    struct Line {
        std::int32_t id = 0, question = 0, prescript = 0;
        std::int32_t x = 0, y = 0, w = 0, h = 0;
        std::uint8_t selected = 0;
    };

    // A dialogue folder named as given ("7"; "" puts the lines at the top level).
    void AddDialogue(const std::string& folder);
    // A line of the last dialogue.
    void AddLine(const Line& line);
    void AddLine(std::int32_t id, std::int32_t question, std::int32_t prescript = 0);
    // An answer of the last line.
    void AddAnswer(std::int32_t next, std::int32_t text, std::int32_t script = 0);
    // Where the last line's answers go instead of "ANSWERS_<id>" ("" is the dialogue's own folder).
    void SetAnswersFolder(const std::string& name);

    std::vector<std::uint8_t> Build() const;
    bool Save(const std::string& path) const;

private:
    struct SLine {
        Line line;
        std::string answersFolder;
        std::vector<std::vector<std::uint8_t>> answers;
    };
    struct SDialogue {
        std::string folder;
        std::vector<SLine> lines;
    };
    SLine& LastLine();

    std::vector<SDialogue> m_dialogues;
};

}  // namespace vyxWriters
