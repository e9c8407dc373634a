// Strings and dialogue files: one record file read as both, every text looked up in every language.
#include <cstdint>

#include "FuzzInput.h"
#include "media/strings/vyxDialogList.h"
#include "media/strings/vyxStringTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzzsupport::InputFile file(data, size, "usm");
    CStringTable strings;
    CDialogList dialogues;
    strings.LoadStrings(file.Path().c_str());
    dialogues.Load(file.Path().c_str(), &strings);
    for (int language = 0; language < CStringTable::kLanguageCount; ++language) {
        strings.SelectLanguage(language);
        for (const CDialogTree& dialogue : dialogues.Dialogues()) {
            strings.GetString(dialogue.GetId());
            for (const CDialogReplic& line : dialogue.Lines())
                for (const CDialogAnswer& answer : line.answers) strings.GetString(answer.mAnswerID);
        }
    }
    return 0;
}
