/*
 * Thin helpers that readers call on an open CUSMFile: they list and enter subfolders by the names
 * the file itself holds, and read every record of one declared type in two passes. The first pass
 * counts the records and the second fills a buffer sized for that count.
 */
#include "media/usm/vyxUSMRecords.h"

#include <strings.h>

#include "engine/vyxLog.h"
#include "media/usm/vyxUSMFile.h"

namespace vyxLib {

bool USMOpenToRead(CUSMFile& file, const char* path, const char* reader, const char* what) {
    if (!path || !*path) return false;
    if (file.Open(path, CUSMFile::kModeRead)) return true;
    LogPrint("%s: can't read %s '%s'", reader, what, path);
    return false;
}

namespace {

// Far beyond any game's texts or dialogue lines; a folder claiming more is damaged.
constexpr int kMaxRecords = 1 << 20;

// The callback behind USMSubfolders: user is the vector of names being filled, one entry per
// folder in file order.
void AddName(const char* name, void* user) { static_cast<std::vector<std::string>*>(user)->emplace_back(name); }

}  // namespace

std::vector<std::string> USMSubfolders(CUSMFile& file) {
    std::vector<std::string> names;
    file.EnumFolders(AddName, &names);
    return names;
}

bool USMEnterSubfolder(CUSMFile& file, const std::string& name) {
    // SetFolder would read each of these as path syntax, for example "a:b" entering a and then b,
    // or ".." going up.
    if (name.empty() || name == ".." || name.find(':') != std::string::npos) return false;
    return file.SetFolder(name.c_str());
}

std::string USMFindSubfolder(CUSMFile& file, const std::string& wanted) {
    const std::vector<std::string> names = USMSubfolders(file);
    // The exact pass runs first, so an exact name wins over a case-only match listed before it;
    // either way the file's own spelling is returned.
    for (const std::string& name : names)
        if (name == wanted) return name;
    for (const std::string& name : names)
        if (strcasecmp(name.c_str(), wanted.c_str()) == 0) return name;
    return {};
}

bool USMReadAll(CUSMFile& file, const CUSMType& type, std::vector<std::uint8_t>& records, int& count) {
    records.clear();
    // A null buffer asks only for the count.
    count = file.ReadRecords(type.GetName().c_str(), nullptr, 0);
    if (count > kMaxRecords) {
        LogPrint("Record file: a folder claims %d records of %s; not read", count, type.GetName().c_str());
        count = 0;
        return false;
    }
    if (count <= 0) return true;
    // Sized in size_t so that count times record size cannot overflow int, and zeroed so any bytes
    // ReadRecords leaves unwritten read as zero.
    records.assign(static_cast<size_t>(count) * static_cast<size_t>(type.GetRecordSize()), 0);
    // The second pass may return fewer records than were counted; count takes that number.
    count = file.ReadRecords(type.GetName().c_str(), records.data(), count);
    return true;
}

}  // namespace vyxLib
