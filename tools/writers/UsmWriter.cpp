/*
 * Builds a USM record file in memory. AddType, AddFolder and AddRecords collect types, folders and
 * runs of already encoded records. Build then lays them out as the magic, all record data run by
 * run, the root extent table, the folder records depth-first, the type table, and two trailing
 * offsets. AddDescription drives the same calls from text through a Description, which keeps the
 * name maps and gathers consecutive records of one type and folder into one run.
 */
#include "UsmWriter.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

namespace vyxWriters {

namespace {

// Written with sizeof, so all 10 bytes, the terminating NUL included, open the file.
constexpr char kMagic[10] = "USMFile#2";

// The count is the name's length plus one for its NUL: "hull" is stored with the count 5.
void PutLengthAndName(CByteWriter& out, const std::string& name) {
    out.PutI32(static_cast<std::int32_t>(name.size() + 1));
    out.PutCString(name);
}

// Splits on spaces, tabs and carriage returns. A word starting with '"' runs to the next '"'
// without the quotes, or to the end of the line when none follows, so `""` gives an empty word.
std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= line.size()) break;
        std::string word;
        if (line[i] == '"') {
            const size_t end = line.find('"', i + 1);
            word = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? line.size() : end + 1;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
        }
        words.push_back(word);
    }
    return words;
}

// Every colon splits and empty parts survive: "a::b" gives a, "", b, and "" gives one empty part.
std::vector<std::string> SplitColons(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(':', start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// A '.' chooses a 4-byte float, refused for any other size. Otherwise strtoll with base 0 accepts
// decimal, 0x hex and leading-0 octal, written low byte first in `size` bytes with higher bytes
// dropped: 258 in 2 bytes gives 02 01, and -1 gives FF FF.
bool EncodeFixed(CByteWriter& record, const std::string& value, int size) {
    char* end = nullptr;
    if (value.find('.') != std::string::npos) {
        const float f = std::strtof(value.c_str(), &end);
        if (size != 4 || *end) return false;
        record.PutF32(f);
        return true;
    }
    const long long v = std::strtoll(value.c_str(), &end, 0);
    if (value.empty() || *end || size < 0 || size > 8) return false;
    for (int i = 0; i < size; ++i)
        record.PutU8(static_cast<std::uint8_t>(static_cast<unsigned long long>(v) >> (8 * i)));
    return true;
}

struct Description {
    CUsmWriter& writer;
    explicit Description(CUsmWriter& w) : writer(w) {}
    std::map<std::string, std::pair<int, std::vector<CUsmWriter::Field>>> types;
    std::map<std::string, int> folders;  // full path -> handle
    int current = 0;
    // Records are gathered per run: consecutive records of one type in one folder.
    int runFolder = -1, runType = -1;
    std::vector<std::vector<std::uint8_t>> run;

    void FlushRun() {
        if (!run.empty()) writer.AddRecords(runFolder, runType, run);
        run.clear();
    }

    // Keys folders by the path so far (":ships", ":ships:hulls") and makes each missing one under
    // the one before. On a new writer "ships:hulls" makes handles 1 and 2, and a later
    // "ships:sails" reuses 1 and makes 3.
    int EnterFolder(const std::string& path) {
        int handle = 0;
        std::string full;
        for (const std::string& name : SplitColons(path)) {
            if (name.empty()) continue;
            full += ":" + name;
            auto it = folders.find(full);
            handle = it != folders.end() ? it->second : (folders[full] = writer.AddFolder(name, handle));
        }
        return handle;
    }

    std::string Line(const std::vector<std::string>& w) {
        const std::string& keyword = w[0];
        if (keyword == "type") {
            if (w.size() < 2) return "type needs a name";
            if (types.count(w[1])) return "type " + w[1] + " defined twice";
            std::vector<CUsmWriter::Field> fields;
            for (size_t i = 2; i < w.size(); ++i) {
                const auto parts = SplitColons(w[i]);
                // name:SIZE has two parts, and name:data:LENGTHFIELD has three with "data" in the
                // middle. Anything else, or an empty name, fails the line.
                if (parts.size() == 2 && !parts[0].empty())
                    fields.push_back(CUsmWriter::Fixed(parts[0], std::atoi(parts[1].c_str())));
                else if (parts.size() == 3 && parts[1] == "data" && !parts[0].empty())
                    fields.push_back(CUsmWriter::Data(parts[0], parts[2]));
                else
                    return "bad field '" + w[i] + "'";
            }
            // The type goes to the writer at once, so its id is its position among all types this
            // writer holds.
            types[w[1]] = {writer.AddType(w[1], fields), fields};
        } else if (keyword == "folder") {
            current = w.size() > 1 ? EnterFolder(w[1]) : 0;
        } else if (keyword == "record") {
            if (w.size() < 2 || !types.count(w[1])) return "record of an unknown type";
            const auto& [typeId, fields] = types[w[1]];
            if (w.size() - 2 != fields.size()) return "record needs one value per field of " + w[1];
            CByteWriter record;
            for (size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].kind == 1)
                    CUsmWriter::PutText(record, w[i + 2]);
                else if (!EncodeFixed(record, w[i + 2], fields[i].size))
                    return "bad value '" + w[i + 2] + "' for field " + fields[i].name;
            }
            // Only consecutive records extend a run: T in A, then U in A, then T in A makes three
            // runs.
            if (current != runFolder || typeId != runType) FlushRun();
            runFolder = current;
            runType = typeId;
            run.push_back(record.Bytes());
        } else {
            return "unknown keyword '" + keyword + "'";
        }
        return {};
    }
};

}  // namespace

int CUsmWriter::AddType(const std::string& name, const std::vector<Field>& fields) {
    m_types.push_back(Type{name, fields});
    return static_cast<int>(m_types.size()) - 1;
}

// Handles are positions in m_folders, with 0 as the top level. `parent` must already exist, or
// at() throws std::out_of_range.
int CUsmWriter::AddFolder(const std::string& name, int parent) {
    const int handle = static_cast<int>(m_folders.size());
    m_folders.push_back(Folder{name, parent, {}});
    m_folders.at(parent).children.push_back(handle);
    return handle;
}

void CUsmWriter::AddRecords(int folder, int typeId, const std::vector<std::vector<std::uint8_t>>& records) {
    m_runs.push_back(Run{folder, typeId, records});
}

void CUsmWriter::PutData(CByteWriter& record, const void* data, std::size_t size) {
    record.PutI32(static_cast<std::int32_t>(size));
    record.PutBytes(data, size);
}

void CUsmWriter::PutText(CByteWriter& record, const std::string& text) {
    PutData(record, text.c_str(), text.size() + 1);
}

// Lists only `folder`'s runs, in AddRecords order. Each entry is its type id, its record count and
// its first record's offset, taken from runOffsets by run index.
void CUsmWriter::WriteExtentTable(CByteWriter& out, int folder, const std::vector<std::size_t>& runOffsets) const {
    const auto count =
        std::count_if(m_runs.begin(), m_runs.end(), [&](const Run& run) { return run.folder == folder; });
    out.PutI32(static_cast<std::int32_t>(count));
    for (std::size_t i = 0; i < m_runs.size(); ++i) {
        if (m_runs[i].folder != folder) continue;
        out.PutI32(m_runs[i].typeId);
        out.PutI32(static_cast<std::int32_t>(m_runs[i].records.size()));
        out.PutI32(static_cast<std::int32_t>(runOffsets[i]));
    }
}

// Depth-first, each folder before its subfolders; file ids count 1, 2, 3 ... in that order.
void CUsmWriter::WriteFolder(CByteWriter& out, int handle, int parentId, int& nextId,
                             const std::vector<std::size_t>& runOffsets, Layout& layout) const {
    const Folder& folder = m_folders[handle];
    // Ids follow the visit order, not the handles: with a=1, b=2 and c=3 under a, the ids are a 1,
    // c 2, b 3.
    const int id = nextId++;
    const std::string name = folder.name.substr(0, 254);
    layout.folderRecords[handle] = out.Size();
    out.PutI32(1);
    out.PutI32(id);
    out.PutI32(parentId);
    out.PutU8(static_cast<std::uint8_t>(name.size() + 1));
    out.PutCString(name);
    WriteExtentTable(out, handle, runOffsets);
    for (int child : folder.children) WriteFolder(out, child, id, nextId, runOffsets, layout);
}

std::vector<std::uint8_t> CUsmWriter::Build(Layout* layoutOut) const {
    Layout layout;
    layout.folderRecords.assign(m_folders.size(), 0);
    CByteWriter out;
    out.PutBytes(kMagic, sizeof kMagic);

    std::vector<std::size_t> runOffsets;
    for (const Run& run : m_runs) {
        runOffsets.push_back(out.Size());
        for (const auto& record : run.records) out.PutBytes(record.data(), record.size());
    }
    layout.runs = runOffsets;

    layout.rootTable = out.Size();
    // Folder 0 has no record of its own. Its runs go in this root table, and its children get
    // parent id 0.
    WriteExtentTable(out, 0, runOffsets);
    int nextId = 1;
    for (int child : m_folders[0].children) WriteFolder(out, child, 0, nextId, runOffsets, layout);

    layout.typeTable = out.Size();
    out.PutI32(static_cast<std::int32_t>(m_types.size()));
    for (std::size_t id = 0; id < m_types.size(); ++id) {
        const Type& type = m_types[id];
        layout.typeDescriptions.push_back(out.Size());
        out.PutI32(static_cast<std::int32_t>(id));
        PutLengthAndName(out, type.name);
        out.PutI32(static_cast<std::int32_t>(type.fields.size()));
        for (const Field& field : type.fields) {
            out.PutI32(field.kind);
            PutLengthAndName(out, field.name);
            out.PutI32(field.size);
            if (field.kind == 1) PutLengthAndName(out, field.lengthField);
        }
    }
    // The file ends with these two offsets, so the tables can be found from its end.
    out.PutI32(static_cast<std::int32_t>(layout.typeTable));
    out.PutI32(static_cast<std::int32_t>(layout.rootTable));
    if (layoutOut) *layoutOut = std::move(layout);
    return std::move(out.Bytes());
}

bool CUsmWriter::AddDescription(const std::string& text, std::string& error) {
    Description description(*this);
    std::istringstream in(text);
    std::string line;
    // Lines count from 1 for the error text. A line whose first word starts with '#' is skipped,
    // but a later '#' on a line is not a comment.
    for (int number = 1; std::getline(in, line); ++number) {
        const auto words = SplitWords(line);
        if (words.empty() || words[0][0] == '#') continue;
        error = description.Line(words);
        // The first bad line stops the parse. Types, folders and runs already handed to the writer
        // stay there, and the run being gathered is dropped.
        if (!error.empty()) {
            error = "line " + std::to_string(number) + ": " + error;
            return false;
        }
    }
    description.FlushRun();
    return true;
}

}  // namespace vyxWriters
