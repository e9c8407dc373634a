/*
 * Wraps a minizip handle for one zip file. Open records the file's size, opens the archive and
 * lists every entry name in lower case. ReadEntry locates an entry by name, checks its header
 * sizes and inflates it whole. Contains answers from the name list alone, so the listing has to
 * have run before lookups; the handle stays open until the destructor.
 */
#include "files/vyxZipArchive.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <climits>
#include <new>

#include "engine/vyxLog.h"
#include "engine/vyxStringUtil.h"
#include "platform/system/vyxPathResolver.h"

using vyxPlatform::CPathResolver;

namespace {
// unzLocateFile: 2 compares names without regard to case.
constexpr int kCaseInsensitive = 2;
// Deflate cannot expand more than about 1032:1; a header claiming more is damaged.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
// Method 0 stores bytes uncompressed, so both sizes must be equal.
constexpr std::uint64_t kStoredMethod = 0;
}  // namespace

CZipArchive::~CZipArchive() {
    if (m_zip) unzClose(static_cast<unzFile>(m_zip));
}

std::string CZipArchive::EntryName(std::string_view path) {
    std::string name = vyxLib::ToArchiveCase(path);
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

void CZipArchive::Open(const char* fileName) {
    // A second Open on an archive that is already open, or a missing file, leaves the object as it
    // is.
    if (m_zip || !CPathResolver::Exists(fileName)) return;
    m_fileName = fileName;
    const std::string resolved = CPathResolver::Resolve(fileName);
    FILE* f = CPathResolver::Open(fileName, "rb");
    if (!f) return;
    // The size is the upper bound for any entry's compressed size in ReadEntry; a failed ftell
    // gives 0.
    if (std::fseek(f, 0, SEEK_END) == 0) m_fileSize = static_cast<std::uint64_t>(std::max(0L, std::ftell(f)));
    std::fclose(f);
    unzFile zip = unzOpen64(resolved.c_str());
    if (!zip) {
        vyxLib::LogPrint("Archive [%s]: not a readable zip, skipped", fileName);
        return;
    }
    m_zip = zip;
    int status = unzGoToFirstFile(zip);
    while (status == UNZ_OK) {
        char name[1024];
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        // A name that does not fit the buffer, or an empty one, is left out of the list, so
        // Contains will not find it.
        if (info.size_filename < sizeof name && name[0]) m_names.insert(vyxLib::ToLower(name));
        status = unzGoToNextFile(zip);
    }
    // Listing stops at the first unreadable record and keeps the names found so far.
    if (status != UNZ_END_OF_LIST_OF_FILE)
        vyxLib::LogPrint("Archive [%s]: directory damaged, %zu entries listed", fileName, m_names.size());
}

bool CZipArchive::ReadEntry(const std::string& entryName, vyxLib::EntryBytes& out) const {
    out.clear();
    auto* zip = static_cast<unzFile>(m_zip);
    if (!zip || unzLocateFile(zip, entryName.c_str(), kCaseInsensitive) != UNZ_OK) return false;
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    // Example: a deflated entry of 1,000 compressed bytes may claim at most 1,033,024 uncompressed
    // bytes.
    const bool sizesFit = info.uncompressed_size <= INT_MAX && info.compressed_size <= m_fileSize &&
                          (info.compression_method == kStoredMethod
                               ? info.uncompressed_size == info.compressed_size
                               : info.uncompressed_size <= info.compressed_size * kMaxDeflateRatio + 1024);
    if (!sizesFit) {
        vyxLib::LogPrint("Archive [%s]: entry [%s] has sizes the archive cannot hold", m_fileName.c_str(),
                         entryName.c_str());
        return false;
    }
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        vyxLib::LogPrint("Archive [%s]: entry [%s] cannot be opened", m_fileName.c_str(), entryName.c_str());
        return false;
    }
    try {
        out.resize(static_cast<size_t>(info.uncompressed_size));
    } catch (const std::bad_alloc&) {
        unzCloseCurrentFile(zip);
        vyxLib::LogPrint("Archive [%s]: entry [%s] is too large", m_fileName.c_str(), entryName.c_str());
        return false;
    }
    size_t got = 0;
    while (got < out.size()) {
        // unzReadCurrentFile takes an unsigned length and returns an int, so each call asks for at
        // most 1 GiB.
        const unsigned chunk = static_cast<unsigned>(std::min<size_t>(out.size() - got, 1u << 30));
        const int n = unzReadCurrentFile(zip, out.data() + got, chunk);
        // Zero or an error before the expected size ends the loop; the shortfall is reported
        // below.
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    // The checksum is only compared once the whole entry was read.
    const int closed = unzCloseCurrentFile(zip);
    if (got != out.size() || closed != UNZ_OK) {
        vyxLib::LogPrint("Archive [%s]: entry [%s] is damaged (%s)", m_fileName.c_str(), entryName.c_str(),
                         got != out.size() ? "short read" : "bad checksum");
        out.clear();
        return false;
    }
    return true;
}
