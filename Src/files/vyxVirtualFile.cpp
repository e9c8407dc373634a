/*
 * Gives loaders one stream-like interface over loose files on disk and over archive entries held
 * whole in memory. A CVirtualFile is either a disk file (m_file set, m_data empty) or a memory
 * file (m_file null, with m_data the entry and m_position the read cursor), and every function
 * branches on m_file first. Open tries the disk, then ReadFromArchives, which tries the ".pak"
 * archives and then data.zip. Both archive objects are built on the first lookup that needs them
 * and live in function-local statics until exit or ResetArchivesForTests.
 */
#include "files/vyxVirtualFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "files/vyxPakArchives.h"
#include "files/vyxZipArchive.h"
#include "platform/system/vyxPathResolver.h"
#include "platform/system/vyxPathScope.h"

using vyxPlatform::CPathResolver;

namespace {

constexpr const char* kZipFile = "data.zip";

// Built on first use, kept until exit (the pak streams and the zip stay open).
std::unique_ptr<CPakArchives>& PakArchives() {
    static std::unique_ptr<CPakArchives> archives;
    return archives;
}

std::unique_ptr<CZipArchive>& ZipArchive() {
    static std::unique_ptr<CZipArchive> zip;
    return zip;
}

// The archives are the game's own, whichever call first looks into them.
const CPakArchives& LoadedPakArchives() {
    auto& archives = PakArchives();
    if (!archives) {
        const auto own = vyxPlatform::CPathScope::Engine("Archives");
        archives = std::make_unique<CPakArchives>();
        archives->Load();
    }
    return *archives;
}

const CZipArchive& LoadedZipArchive() {
    auto& zip = ZipArchive();
    if (!zip) {
        const auto own = vyxPlatform::CPathScope::Engine("Archives");
        zip = std::make_unique<CZipArchive>();
        zip->Open(kZipFile);
    }
    return *zip;
}

}  // namespace

// Destroying the objects closes their streams; the next lookup builds and loads them again.
void CVirtualFile::ResetArchivesForTests() {
    PakArchives().reset();
    ZipArchive().reset();
}

CVirtualFile* CVirtualFile::Open(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    if (FILE* f = CPathResolver::Open(path, mode)) {
        auto* file = new CVirtualFile;
        file->m_file = f;
        return file;
    }
    // A write mode that failed on disk gets no archive fallback; Write works only on a disk file.
    if (mode[0] == 'w' || mode[0] == 'W') return nullptr;
    auto* file = new CVirtualFile;
    // size is passed only because the zip fallback in ReadFromArchives refuses a null size output;
    // its value is not used here.
    int size = 0;
    if (!ReadFromArchives(path, file, &size)) {
        delete file;
        return nullptr;
    }
    return file;
}

int CVirtualFile::Close(CVirtualFile* file) {
    if (!file) return 1;
    if (file->m_file) std::fclose(file->m_file);
    delete file;
    return 1;
}

size_t CVirtualFile::Read(void* buffer, size_t size, size_t count, CVirtualFile* file) {
    if (!file) return 0;
    if (file->m_file) return std::fread(buffer, size, count, file->m_file);
    if (size == 0 || count == 0 || file->m_data.empty()) return 0;
    // Example: 10 bytes at position 4, item size 4, count 3: rest is 6, one whole item fits, 4
    // bytes are copied and the position becomes 8.
    const size_t rest = file->m_data.size() - file->m_position;
    const size_t items = std::min(count, rest / size);
    if (items == 0) return 0;
    std::memcpy(buffer, file->m_data.data() + file->m_position, items * size);
    file->m_position += items * size;
    return items;
}

size_t CVirtualFile::Write(const void* data, size_t size, size_t count, CVirtualFile* file) {
    if (!file || !file->m_file) return 0;
    return std::fwrite(data, size, count, file->m_file);
}

int CVirtualFile::Seek(CVirtualFile* file, long offset, int origin) {
    if (!file) return -1;
    if (file->m_file) return std::fseek(file->m_file, offset, origin) == 0 ? 0 : -1;
    // An empty memory file, such as a zero-length archive entry, refuses every seek and reports -1
    // from Tell as well.
    if (file->m_data.empty()) return -1;
    long base;
    switch (origin) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = static_cast<long>(file->m_position); break;
        case SEEK_END: base = static_cast<long>(file->m_data.size()); break;
        default: return -1;
    }
    // Example with 10 bytes: SEEK_END with offset -3 lands at 7; offset 1 would pass the end, so
    // it is refused and the position stays unchanged.
    if (offset < -base || offset > static_cast<long>(file->m_data.size()) - base) return -1;
    file->m_position = static_cast<size_t>(base + offset);
    return 0;
}

long CVirtualFile::Tell(CVirtualFile* file) {
    if (!file) return -1;
    if (file->m_file) return std::ftell(file->m_file);
    if (file->m_data.empty()) return -1;
    return static_cast<long>(file->m_position);
}

int CVirtualFile::NextByte() {
    if (m_file) return std::getc(m_file);
    return m_position < m_data.size() ? m_data[m_position++] : EOF;
}

void CVirtualFile::SkipByteIf(int expected) {
    if (m_file) {
        const int c = std::getc(m_file);
        // A byte other than the expected one is pushed back so that the next read sees it.
        if (c != expected && c != EOF) std::ungetc(c, m_file);
    } else if (m_position < m_data.size() && m_data[m_position] == expected) {
        ++m_position;
    }
}

char* CVirtualFile::Gets(char* buffer, int size, CVirtualFile* file) {
    if (!file || !buffer || size <= 0) return nullptr;
    // One rule for disk and archive, so that a text reads the same wherever it lies.
    int stored = 0;
    while (stored < size - 1) {
        const int c = file->NextByte();
        if (c == EOF) break;
        if (c == '\r') {
            // Example: "ab\r\ncd" gives "ab\n" on the first call and "cd" on the second; a lone
            // "\r" also comes back as "\n".
            file->SkipByteIf('\n');
            buffer[stored++] = '\n';
            break;
        }
        buffer[stored++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    // Nothing read means the end of the file. A line that filled the buffer is returned without
    // its line end, and the next call continues it.
    if (stored == 0) return nullptr;
    buffer[stored] = '\0';
    return buffer;
}

bool CVirtualFile::Exists(const char* path) {
    if (!path) return false;
    if (FILE* f = CPathResolver::Open(path, "rb")) {
        std::fclose(f);
        return true;
    }
    return ReadFromPak(path, nullptr, nullptr);
}

bool CVirtualFile::CanOpen(const char* path) {
    if (!path) return false;
    if (Exists(path)) return true;
    const CZipArchive& zip = LoadedZipArchive();
    return zip.IsOpen() && zip.Contains(CZipArchive::EntryName(path));
}

bool CVirtualFile::ReadFromPak(const char* path, CVirtualFile* file, int* size) {
    if (!path) return false;
    const CPakArchives& archives = LoadedPakArchives();
    if (archives.IsEmpty()) return false;
    const CPakArchives::Entry* entry = archives.Find(path);
    if (!entry) return false;
    // Without a file, only presence is checked, as Exists does, and no entry bytes are read.
    if (!file) return true;
    if (!CPakArchives::ReadEntry(*entry, file->m_data)) return false;
    file->m_position = 0;
    if (size) *size = entry->size;
    return true;
}

bool CVirtualFile::ReadFromArchives(const char* path, CVirtualFile* file, int* size) {
    // A pak entry wins even when data.zip holds an entry of the same name.
    if (ReadFromPak(path, file, size)) return true;
    if (!path || !file || !size) return false;
    const CZipArchive& zip = LoadedZipArchive();
    if (!zip.IsOpen()) return false;
    const std::string name = CZipArchive::EntryName(path);
    if (!zip.Contains(name) || !zip.ReadEntry(name, file->m_data)) return false;
    file->m_position = 0;
    *size = static_cast<int>(file->m_data.size());
    return true;
}

bool CVirtualFile::ReadWhole(const char* path, std::string& out) {
    CVirtualFile* file = Open(path, "rb");
    if (!file) return false;
    out.clear();
    char buf[65536];
    size_t n;
    while ((n = Read(buf, 1, sizeof buf, file)) > 0) out.append(buf, n);
    Close(file);
    return true;
}

bool CVirtualFile::ReadWhole(const char* path, vyxLib::EntryBytes& out) {
    out.clear();
    CVirtualFile* file = Open(path, "rb");
    if (!file) return false;
    bool whole = true;
    if (file->m_file) {
        whole = false;
        // Read whole and at once: through no stream buffer, the end is found without reading the
        // last block and the bytes come in one read.
        std::setvbuf(file->m_file, nullptr, _IONBF, 0);
        if (std::fseek(file->m_file, 0, SEEK_END) == 0) {
            const long length = std::ftell(file->m_file);
            if (length >= 0 && std::fseek(file->m_file, 0, SEEK_SET) == 0) {
                out.resize(static_cast<size_t>(length));
                // When the length cannot be found or the read falls short, whole stays false and
                // out is emptied below.
                whole = std::fread(out.data(), 1, out.size(), file->m_file) == out.size();
            }
        }
    } else {
        // The entry's bytes are moved out, so Close frees an empty buffer.
        out = std::move(file->m_data);
    }
    Close(file);
    if (!whole) out.clear();
    return whole;
}
