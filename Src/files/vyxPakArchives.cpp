/*
 * Builds one name map from the directories stored at the end of the ".pak" archives, and reads
 * entries back through the streams it keeps open. Load tries data.pak and then data1.pak to
 * data9.pak. For each one, LoadArchive reads the trailer, then the directory above it, unscrambles
 * the directory and inserts every valid record. A later archive therefore overwrites an earlier
 * one's entry of the same name. Each Entry holds its archive's FILE*, which stays in m_streams
 * until the destructor closes it.
 */
#include "files/vyxPakArchives.h"

#include <algorithm>
#include <cstring>

#include "engine/vyxLog.h"
#include "engine/vyxStringUtil.h"
#include "files/vyxPakFormat.h"
#include "platform/system/vyxPathResolver.h"

namespace pak = vyxLib::pak;

namespace {
constexpr int kNumberedArchives = 9;
}

CPakArchives::~CPakArchives() {
    // Only archives that kept at least one entry are in m_streams; the others were closed in
    // LoadArchive.
    for (FILE* f : m_streams) std::fclose(f);
}

std::string CPakArchives::LookupName(std::string_view path) {
    std::string name = vyxLib::ToArchiveCase(path);
    // Lookups turn '/' into '\' while stored names keep their separators, so "Tex/a.tga" is looked
    // up as "tex\a.tga".
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

std::string CPakArchives::StoredName(std::string_view name) { return vyxLib::ToArchiveCase(name); }

void CPakArchives::Load() {
    LoadArchive("data.pak");
    for (int j = 1; j <= kNumberedArchives; ++j) LoadArchive("data" + std::to_string(j) + ".pak");
}

void CPakArchives::LoadArchive(const std::string& fileName) {
    FILE* f = vyxPlatform::CPathResolver::Open(fileName, "rb");
    if (!f) return;
    bool keep = false;
    // Every count, offset and size is checked against the archive's own size before it is used.
    long fileSize = -1;
    // fileSize stays -1 when the seek to the end fails, and the length check below rejects it.
    if (std::fseek(f, 0, SEEK_END) == 0) fileSize = std::ftell(f);
    std::uint8_t trailer[pak::kTrailerSize];
    if (fileSize < static_cast<long>(pak::kTrailerSize) ||
        std::fseek(f, fileSize - static_cast<long>(pak::kTrailerSize), SEEK_SET) != 0 ||
        std::fread(trailer, 1, sizeof trailer, f) != sizeof trailer) {
        vyxLib::LogPrint("Archive [%s]: too short for a directory, skipped", fileName.c_str());
        std::fclose(f);
        return;
    }
    // The trailer stores the record count negated: a stored -20 gives 20 records, while a positive
    // stored value gives a negative count and is rejected.
    const long long count = -static_cast<long long>(pak::GetI32(trailer));
    const long long directorySize = count * static_cast<long long>(pak::kRecordSize);
    // Example: a 4,000-byte file with 20 records needs 2,880 directory bytes, which fit in the
    // 3,996 bytes before the trailer.
    if (count < 0 || directorySize > fileSize - static_cast<long long>(pak::kTrailerSize)) {
        vyxLib::LogPrint("Archive [%s]: record count %lld does not fit the file, skipped", fileName.c_str(), count);
        std::fclose(f);
        return;
    }
    std::vector<std::uint8_t> directory(static_cast<size_t>(directorySize));
    if (std::fseek(f, fileSize - static_cast<long>(pak::kTrailerSize) - static_cast<long>(directorySize), SEEK_SET) != 0 ||
        std::fread(directory.data(), 1, directory.size(), f) != directory.size()) {
        vyxLib::LogPrint("Archive [%s]: directory could not be read, skipped", fileName.c_str());
        std::fclose(f);
        return;
    }
    pak::UnscrambleBytes(directory.data(), directory.size());
    for (long long i = 0; i < count; ++i) {
        const std::uint8_t* record = directory.data() + i * pak::kRecordSize;
        const void* end = std::memchr(record, 0, pak::kNameSize);
        if (!end) {
            vyxLib::LogPrint("Archive [%s]: record %lld has no terminated name, skipped", fileName.c_str(), i);
            continue;
        }
        const std::string name =
            StoredName(std::string_view(reinterpret_cast<const char*>(record), static_cast<const std::uint8_t*>(end) - record));
        if (name.empty()) continue;
        Entry entry{f, pak::GetI32(record + pak::kOffsetField), pak::GetI32(record + pak::kSizeField),
                    {pak::GetI32(record + pak::kReservedField), pak::GetI32(record + pak::kReservedField + 4)}};
        // The sum is taken in long long so that two large int32 values cannot wrap before they are
        // compared with the file size.
        if (entry.offset < 0 || entry.size < 0 ||
            static_cast<long long>(entry.offset) + entry.size > static_cast<long long>(fileSize)) {
            vyxLib::LogPrint("Archive [%s]: entry [%s] lies outside the file, skipped", fileName.c_str(), name.c_str());
            continue;
        }
        m_entries[name] = entry;
        keep = true;
    }
    // An archive that added no entry is closed at once instead of being kept.
    if (!keep) {
        std::fclose(f);
        return;
    }
    // Entries are read whole at their offsets: no stream buffer to fill and copy out of.
    std::setvbuf(f, nullptr, _IONBF, 0);
    m_streams.push_back(f);
}

const CPakArchives::Entry* CPakArchives::Find(std::string_view path) const {
    const auto it = m_entries.find(LookupName(path));
    return it == m_entries.end() ? nullptr : &it->second;
}

bool CPakArchives::ReadEntry(const Entry& entry, vyxLib::EntryBytes& out) {
    out.resize(static_cast<size_t>(entry.size));
    if (out.empty()) return true;
    if (std::fseek(entry.stream, entry.offset, SEEK_SET) != 0 ||
        std::fread(out.data(), 1, out.size(), entry.stream) != out.size()) {
        vyxLib::LogPrint("Archive: short read of %d bytes at offset %d", entry.size, entry.offset);
        out.clear();
        return false;
    }
    pak::UnscrambleBytes(out.data(), out.size());
    return true;
}
