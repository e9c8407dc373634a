// Typed record files: open, walk the folders, read the records of the declared string type.
#include <cstdint>

#include "FuzzInput.h"
#include "media/usm/vyxUSMFile.h"

namespace {

#pragma pack(push, 1)
// Packed so the layout follows the STRING_T declaration below: a 4-byte id, the data field's
// pointer, then its 4-byte size.
struct StringRecord {
    std::int32_t id;
    char* str;
    std::int32_t size;
};
// Declared in another order than the files store it: read field by field.
struct AnswerRecord {
    std::int32_t result;
    std::int32_t next;
    std::int32_t answer;
};
#pragma pack(pop)

// Folder callback: increments the int passed as user once per folder EnumFolders reports.
void CountFolder(const char*, void* user) { ++*static_cast<int*>(user); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::Quiet();
    const fuzzsupport::InputFile file(data, size, "usm");
    CUSMFile usm;
    if (!usm.Open(file.Path().c_str(), CUSMFile::kModeRead)) return 0;
    CUSMType type("STRING_T");
    type.AddField("id", 4);
    type.AddDataField("str", "size");
    type.AddField("size", 4);
    usm.DeclareType(type);
    CUSMType answers("DIALOG_ANSWER_T");
    answers.AddField("mResultID", 4);
    answers.AddField("mNextReplicID", 4);
    answers.AddField("mAnswerID", 4);
    usm.DeclareType(answers);
    // The root first, where SetFolder is skipped, then a named folder, a colon-separated path and
    // a parent step, each read with both types.
    for (const char* folder : {"", "ENGLISH", ":A:B", ".."}) {
        if (*folder) usm.SetFolder(folder);
        int folders = 0;
        usm.EnumFolders(CountFolder, &folders);
        // Zeroed so that entries left unread hold null str pointers.
        StringRecord records[8] = {};
        const int read = usm.ReadRecords("STRING_T", records, 8);
        // Only the first read entries are freed, capped at the array's 8.
        for (int i = 0; i < read && i < 8; ++i) delete[] records[i].str;
        AnswerRecord answered[8];
        // A null buffer with zero capacity is asked for before the real read.
        usm.ReadRecords("DIALOG_ANSWER_T", nullptr, 0);
        usm.ReadRecords("DIALOG_ANSWER_T", answered, 8);
    }
    usm.Close();
    return 0;
}
