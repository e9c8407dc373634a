// Writes typed record files ("USMFile#2"): record types described in the file, a tree of folders and
// runs of records per folder and type. Used by the tests (including damaged files, through the
// layout of what was written) and by pelagon-tool for the strings and dialogue files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "WriterUtil.h"

namespace vyxWriters {

class CUsmWriter {
public:
    struct Field {
        int kind = 0;  // 0 fixed, 1 data
        std::string name;
        int size = 4;  // as stored in the type description (4 for a data field)
        std::string lengthField;
    };
    static Field Fixed(const std::string& name, int size) { return Field{0, name, size, {}}; }
    static Field Data(const std::string& name, const std::string& lengthField) {
        return Field{1, name, 4, lengthField};
    }

    // Where the parts of the last build lie, for tests that damage a file on purpose.
    struct Layout {
        std::size_t rootTable = 0;
        std::size_t typeTable = 0;
        std::vector<std::size_t> typeDescriptions;  // by type id
        std::vector<std::size_t> folderRecords;     // by folder handle (0 unused)
        std::vector<std::size_t> runs;              // record data, by AddRecords call
    };

    // Type ids are the types' positions: 0, 1, 2 ...
    int AddType(const std::string& name, const std::vector<Field>& fields);
    // A folder under `parent` (0 = the top level); returns its handle, 1, 2, ... in call order.
    int AddFolder(const std::string& name, int parent = 0);
    // One extent item of `folder` (0 = the root table): the records, each already encoded, back to back.
    // Two calls in a row for one folder and type give two adjacent items of one run.
    void AddRecords(int folder, int typeId, const std::vector<std::vector<std::uint8_t>>& records);

    // A data field in an encoded record: its byte count, then the bytes.
    static void PutData(CByteWriter& record, const void* data, std::size_t size);
    // Text with its NUL, as the string files store it.
    static void PutText(CByteWriter& record, const std::string& text);

    // Adds what a text description holds, one statement a line ('#' starts a comment line):
    //   type NAME FIELD...    a record type; FIELD is name:SIZE (fixed) or name:data:LENGTHFIELD
    //   folder [PATH]         enter folder PATH (names joined by ':', from the top level, made when
    //                         missing); no PATH goes back to the top level
    //   record TYPE VALUE...  one record in the current folder, a value per field: a number for a fixed
    //                         field (an integer in SIZE bytes, or a 4-byte float when it has a '.'), a
    //                         text ("quoted" when it holds spaces) for a data field, stored with its NUL
    // Consecutive records of one type in one folder form one run. False with the line and the fault.
    bool AddDescription(const std::string& text, std::string& error);

    std::vector<std::uint8_t> Build(Layout* layout = nullptr) const;
    bool Save(const std::string& path) const { return SaveBytes(path, Build()); }

private:
    struct Type {
        std::string name;
        std::vector<Field> fields;
    };
    struct Run {
        int folder;
        int typeId;
        std::vector<std::vector<std::uint8_t>> records;
    };
    struct Folder {
        std::string name;
        int parent;
        std::vector<int> children;
    };

    void WriteFolder(CByteWriter& out, int handle, int parentId, int& nextId,
                     const std::vector<std::size_t>& runOffsets, Layout& layout) const;
    void WriteExtentTable(CByteWriter& out, int folder, const std::vector<std::size_t>& runOffsets) const;

    std::vector<Type> m_types;
    std::vector<Folder> m_folders{Folder{"", -1, {}}};  // handle 0 is the top level
    std::vector<Run> m_runs;
};

}  // namespace vyxWriters
