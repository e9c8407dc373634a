// Typed record files: open, walk the folders, read the records of the declared string type.
#include <cstdint>

#include "FuzzInput.h"
#include "media/vyxUSMFile.h"

namespace {

#pragma pack(push, 1)
struct StringRecord {
    std::int32_t id;
    char* str;
    std::int32_t size;
};
#pragma pack(pop)

void CountFolder(const char*, void* user) { ++*static_cast<int*>(user); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzzsupport::InputFile file(data, size, "usm");
    CUSMFile usm;
    if (!usm.Open(file.Path().c_str(), CUSMFile::kModeRead)) return 0;
    CUSMType type("STRING_T");
    type.AddField("id", 4);
    type.AddDataField("str", "size");
    type.AddField("size", 4);
    usm.DeclareType(type);
    for (const char* folder : {"", "ENGLISH", ":A:B", ".."}) {
        if (*folder) usm.SetFolder(folder);
        int folders = 0;
        usm.EnumFolders(CountFolder, &folders);
        StringRecord records[8] = {};
        const int read = usm.ReadRecords("STRING_T", records, 8);
        for (int i = 0; i < read && i < 8; ++i) delete[] records[i].str;
    }
    usm.Close();
    return 0;
}
