/*
 * Groups STRING_T records by folder and hands them to CUsmWriter, which builds the record file;
 * each record holds the id, the text as data and a size.
 */
#include "StringsWriter.h"

#include "UsmWriter.h"
#include "WriterUtil.h"

namespace vyxWriters {

namespace {

std::vector<std::uint8_t> StringRecord(int id, const std::string* text) {
    CByteWriter record;
    record.PutI32(id);
    if (text)
        CUsmWriter::PutText(record, *text);
    else
        CUsmWriter::PutData(record, nullptr, 0);
    // The size counts the NUL, so "Hi" states 3, while an empty record states 0.
    record.PutI32(text ? static_cast<std::int32_t>(text->size() + 1) : 0);
    return record.Bytes();
}

}  // namespace

CStringsWriter::Folder& CStringsWriter::FolderNamed(const std::string& name) {
    // Folders are found by name, so a folder keeps the place where it was first named and later
    // records join it.
    for (Folder& folder : m_folders)
        if (folder.name == name) return folder;
    m_folders.push_back(Folder{name, {}});
    return m_folders.back();
}

void CStringsWriter::Add(const std::string& folder, int id, const std::string& text) {
    FolderNamed(folder).records.push_back(StringRecord(id, &text));
}

void CStringsWriter::AddEmpty(const std::string& folder, int id) {
    FolderNamed(folder).records.push_back(StringRecord(id, nullptr));
}

std::vector<std::uint8_t> CStringsWriter::Build() const {
    CUsmWriter usm;
    const int type = usm.AddType(
        "STRING_T", {CUsmWriter::Fixed("id", 4), CUsmWriter::Data("str", "size"), CUsmWriter::Fixed("size", 4)});
    for (const Folder& folder : m_folders)
        usm.AddRecords(folder.name.empty() ? 0 : usm.AddFolder(folder.name), type, folder.records);
    return usm.Build();
}

bool CStringsWriter::Save(const std::string& path) const { return SaveBytes(path, Build()); }

}  // namespace vyxWriters
