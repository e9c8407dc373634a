// ".pak" archives: the archive as the current folder's "data.pak", then every entry its directory
// names read through the virtual file system, as whole files and line by line.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "files/vyxEntryBytes.h"
#include "files/vyxPakFormat.h"
#include "files/vyxVirtualFile.h"

namespace {

namespace pak = vyxLib::pak;

// The names the directory records hold, as far as the bytes go.
std::vector<std::string> EntryNames(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> names;
    // An input shorter than the trailer holds no directory.
    if (size < pak::kTrailerSize) return names;
    // The trailer's leading 32-bit field stores the record count negated, so a stored -3 gives 3
    // records; negating in long long keeps the smallest int from overflowing.
    const long long count = -static_cast<long long>(pak::GetI32(data + size - pak::kTrailerSize));
    // A count of zero or below, or more records than fit before the trailer, would put the
    // directory before the data, so no names are taken.
    if (count <= 0 || count > static_cast<long long>((size - pak::kTrailerSize) / pak::kRecordSize)) return names;
    const std::size_t directorySize = static_cast<std::size_t>(count) * pak::kRecordSize;
    // The directory is the count times record-size bytes just before the trailer, copied so it can
    // be unscrambled without touching the input.
    std::vector<std::uint8_t> directory(data + size - pak::kTrailerSize - directorySize, data + size - pak::kTrailerSize);
    pak::UnscrambleBytes(directory.data(), directory.size());
    // At most 64 names are taken, which bounds the work done per input.
    for (long long i = 0; i < count && i < 64; ++i) {
        const char* name = reinterpret_cast<const char*>(directory.data() + i * pak::kRecordSize);
        // strnlen stops at kNameSize, so a name with no terminator stays inside its record.
        names.emplace_back(name, strnlen(name, pak::kNameSize));
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::EnterScratchFolder();
    fuzzsupport::Quiet();
    // The archive becomes the scratch folder's data.pak, replacing the previous input's.
    fuzzsupport::WriteFile("data.pak", std::string_view(reinterpret_cast<const char*>(data), size));
    // Reset after the new data.pak is written, so the lookups below go to this input's archive.
    CVirtualFile::ResetArchivesForTests();
    // Taken by value so that the slash spelling can be made in place on the second pass.
    for (std::string name : EntryNames(data, size)) {
        for (int spelling = 0; spelling < 2; ++spelling) {
            if (spelling == 1) {
                // The second pass turns each backslash into a slash, so both spellings of the same
                // entry are looked up.
                std::transform(name.begin(), name.end(), name.begin(), [](char c) { return c == '\\' ? '/' : c; });
            }
            std::string text;
            CVirtualFile::ReadWhole(name.c_str(), text);
            vyxLib::EntryBytes bytes;
            CVirtualFile::ReadWhole(name.c_str(), bytes);
            CVirtualFile::Exists(name.c_str());
            // Lines are read to the end through a 64-byte buffer; then a seek to three bytes
            // before the end and a read of five 2-byte items, which asks for more than those three
            // bytes.
            if (CVirtualFile* file = CVirtualFile::Open(name.c_str(), "rb")) {
                char line[64];
                while (CVirtualFile::Gets(line, sizeof line, file)) {}
                CVirtualFile::Seek(file, -3, SEEK_END);
                CVirtualFile::Tell(file);
                CVirtualFile::Read(line, 2, 5, file);
                CVirtualFile::Close(file);
            }
        }
    }
    // Reset again so that nothing from this archive carries over to the next input.
    CVirtualFile::ResetArchivesForTests();
    return 0;
}
