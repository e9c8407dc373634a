// A typed record file ("USMFile#2"): a tree of named folders holding records of named types, with the
// types described in the file itself. A reader declares the record layout it wants in memory and
// reading matches the stored fields to the declared ones by name, so files written with more, fewer
// or reordered fields still load.
//
// The whole file is read and checked when it opens (counts, lengths, record sizes and field kinds
// against its size), so a damaged file fails to open rather than being read out of bounds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/usm/vyxUSMFolder.h"
#include "media/usm/vyxUSMType.h"

class CUSMFile {
public:
    enum Mode { kModeWrite = 1, kModeRead = 2 };

    CUSMFile() = default;
    ~CUSMFile();
    CUSMFile(const CUSMFile&) = delete;
    CUSMFile& operator=(const CUSMFile&) = delete;

    // Mode 2 reads; 1 on success, 0 on failure. Writing is not supported.
    int Open(const char* path, int mode);
    int Close();
    // Copies the type under the next declared id; a name already declared is ignored (0).
    int DeclareType(const CUSMType& type);
    // Folder names separated by ':'; a leading ':' starts at the top level, ".." goes up. A missing
    // component leaves the current folder as it was and answers false.
    bool SetFolder(const char* path);
    // Calls callback(name, user) for every direct subfolder of the current folder, in file order.
    void EnumFolders(void (*callback)(const char* name, void* user), void* user);
    // With a null buffer or maximum <= 0, the number of records of the type in the current folder;
    // otherwise reads up to maximum records into buffer (maximum x the declared record size bytes) and
    // returns how many were read.
    int ReadRecords(const char* typeName, void* buffer, int maximum);

    bool IsOpen() const { return m_open; }

private:
    struct TypeEntry {
        int id;
        CUSMType type;
    };

    bool Parse(std::string& error);
    void Forget();
    static const TypeEntry* FindType(const CUSMList<TypeEntry>& types, const char* name);
    static CUSMFolder* FindFolder(CUSMList<CUSMFolder>& folders, const std::string& name);

    std::string m_path;
    int m_mode = 0;
    bool m_open = false;
    std::vector<std::uint8_t> m_data;
    CUSMExtentArray m_rootExtents;
    CUSMList<TypeEntry> m_declared;
    CUSMList<TypeEntry> m_stored;
    CUSMList<CUSMFolder> m_folders;
    CUSMFolder* m_current = nullptr;  // null: the top level
    int m_nextFolderId = 1;
    std::int32_t m_typeTable = 0;
    std::int32_t m_rootTable = 0;
};
