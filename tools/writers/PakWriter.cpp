/*
 * Builds pak archives in memory and writes them to disk. AddFile scrambles each entry's bytes into
 * one shared data block and records where they landed, while AddRecord appends a record with no
 * data behind it. Build then writes the data block, one scrambled fixed-width record per entry,
 * and the negated record count. PackFolder lists a folder, sorts the relative paths and feeds each
 * file to AddFile before saving.
 */
#include "PakWriter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "WriterUtil.h"
#include "engine/vyxStringUtil.h"
#include "files/vyxPakFormat.h"

namespace pak = vyxLib::pak;
namespace fs = std::filesystem;

namespace vyxWriters {

bool CPakWriter::AddFile(const std::string& name, const std::string& data) {
    // The name must be shorter than kNameSize so that a zero byte always follows it in the record;
    // an empty name is refused too.
    if (name.empty() || name.size() >= pak::kNameSize) return false;
    // The offset is the data size before this entry, so entries lie back to back: a 10-byte file
    // at 0, then the next one at 10.
    m_records.push_back(Record{name, static_cast<std::int32_t>(m_data.size()), static_cast<std::int32_t>(data.size())});
    for (unsigned char c : data) m_data.push_back(pak::Scramble(c));
    return true;
}

void CPakWriter::AddRecord(const std::string& name, std::int32_t offset, std::int32_t size) {
    m_records.push_back(Record{name, offset, size});
}

std::vector<std::uint8_t> CPakWriter::Build() const {
    CByteWriter out;
    out.PutBytes(m_data.data(), m_data.size());
    for (const Record& record : m_records) {
        CByteWriter fields;
        // substr then resize makes the name exactly kNameSize bytes, zero-padded or cut, so an
        // overlong AddRecord name is truncated.
        std::string name = record.name.substr(0, pak::kNameSize);
        name.resize(pak::kNameSize, '\0');
        fields.PutString(name);
        fields.PutI32(record.offset);
        fields.PutI32(record.size);
        fields.PutI32(0);
        fields.PutI32(0);
        // The record is laid out unscrambled in its own writer first, then each of its bytes is
        // scrambled as it is copied out.
        for (std::uint8_t b : fields.Bytes()) out.PutU8(pak::Scramble(b));
    }
    // The count is stored negated: three records end the file with -3.
    out.PutI32(-static_cast<std::int32_t>(m_records.size()));
    return out.Bytes();
}

bool CPakWriter::Save(const std::string& path) const { return SaveBytes(path, Build()); }

bool PackFolder(const std::string& folder, const std::string& output, const std::vector<std::string>& excluded) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        std::fprintf(stderr, "pak: [%s] is not a folder\n", folder.c_str());
        return false;
    }
    std::vector<std::string> names;
    // The loop stops at the first error from the iterator or from the calls in its body, and that
    // error is reported below.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        // generic_string gives '/' separators on every platform; they become '\' only when stored.
        std::string name = fs::relative(it->path(), folder, error).generic_string();
        // Both sides are lowercased, so an exclusion of "Sub/A.TXT" drops "sub/a.txt".
        const std::string lower = vyxLib::ToLower(name);
        if (std::any_of(excluded.begin(), excluded.end(), [&](const std::string& e) { return vyxLib::ToLower(e) == lower; }))
            continue;
        names.push_back(name);
    }
    if (error) {
        std::fprintf(stderr, "pak: cannot list [%s]: %s\n", folder.c_str(), error.message().c_str());
        return false;
    }
    // Sorting makes the archive independent of the order the directory is listed in.
    std::sort(names.begin(), names.end());
    CPakWriter writer;
    for (const std::string& name : names) {
        std::ifstream in(fs::path(folder) / name, std::ios::binary);
        std::ostringstream data;
        data << in.rdbuf();
        std::string stored = name;
        std::replace(stored.begin(), stored.end(), '/', '\\');
        // A file that cannot be read or whose name is too long aborts the whole pack before
        // anything is saved.
        if (!in || !writer.AddFile(stored, data.str())) {
            std::fprintf(stderr, "pak: cannot pack [%s]\n", name.c_str());
            return false;
        }
    }
    if (!writer.Save(output)) {
        std::fprintf(stderr, "pak: cannot write [%s]\n", output.c_str());
        return false;
    }
    return true;
}

}  // namespace vyxWriters
