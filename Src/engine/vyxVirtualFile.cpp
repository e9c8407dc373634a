/*
 * Puts a stdio stream opened through the path resolver, or an in-memory byte image, behind static
 * functions shaped like fread, fwrite, fseek and ftell. Each of them checks m_inMemory before
 * touching either store. Open allocates the object and Close closes its stream and deletes it, so
 * each Open needs exactly one Close. ReadWhole runs Open, Read and Close over a whole file.
 */
#include "engine/vyxVirtualFile.h"

#include <cstring>

#include "platform/system/vyxPathResolver.h"

using vyxPlatform::CPathResolver;

// Null when path or mode is null or the resolver cannot open the path; otherwise the new object
// owns the stream.
CVirtualFile* CVirtualFile::Open(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    FILE* f = CPathResolver::Open(path, mode);
    if (!f) return nullptr;
    auto* file = new CVirtualFile;
    file->m_stream = f;
    return file;
}

int CVirtualFile::Close(CVirtualFile* file) {
    if (!file) return 1;
    if (file->m_stream) std::fclose(file->m_stream);
    delete file;
    return 1;
}

size_t CVirtualFile::Read(void* buffer, size_t size, size_t count, CVirtualFile* file) {
    if (!file) return 0;
    if (!file->m_inMemory) return std::fread(buffer, size, count, file->m_stream);
    if (size == 0 || count == 0 || file->m_data.empty()) return 0;
    const size_t rest = file->m_data.size() - file->m_position;
    // Only whole items are copied: with 10 bytes left and size 4, two items (8 bytes) are read and
    // 2 bytes stay unread.
    const size_t items = std::min(count, rest / size);
    if (items == 0) return 0;
    std::memcpy(buffer, file->m_data.data() + file->m_position, items * size);
    file->m_position += items * size;
    return items;
}

size_t CVirtualFile::Write(const void* data, size_t size, size_t count, CVirtualFile* file) {
    // Memory images are read-only, so writing to one returns 0.
    if (!file || file->m_inMemory) return 0;
    return std::fwrite(data, size, count, file->m_stream);
}

int CVirtualFile::Seek(CVirtualFile* file, long offset, int origin) {
    if (!file) return -1;
    if (!file->m_inMemory) return std::fseek(file->m_stream, offset, origin);
    if (file->m_data.empty()) return -1;
    long base;
    switch (origin) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = static_cast<long>(file->m_position); break;
        case SEEK_END: base = static_cast<long>(file->m_data.size()); break;
        default: return -1;
    }
    const long target = base + offset;
    // The end itself is a valid position. With 100 bytes, SEEK_END with -10 gives 90, while +1
    // fails and leaves the position where it was.
    if (target < 0 || target > static_cast<long>(file->m_data.size())) return -1;
    file->m_position = static_cast<size_t>(target);
    return 0;
}

long CVirtualFile::Tell(CVirtualFile* file) {
    if (!file) return -1;
    if (!file->m_inMemory) return std::ftell(file->m_stream);
    if (file->m_data.empty()) return -1;
    return static_cast<long>(file->m_position);
}

bool CVirtualFile::Exists(const char* path) {
    FILE* f = path ? CPathResolver::Open(path, "rb") : nullptr;
    if (!f) return false;
    std::fclose(f);
    return true;
}

bool CVirtualFile::ReadWhole(const char* path, std::string& out) {
    CVirtualFile* file = Open(path, "rb");
    if (!file) return false;
    out.clear();
    // Reads in 64 KiB chunks until a read returns 0 bytes; the result is true whenever the file
    // opened.
    char buf[65536];
    size_t n;
    while ((n = Read(buf, 1, sizeof buf, file)) > 0) out.append(buf, n);
    Close(file);
    return true;
}
