// A readable file of the virtual file system, read with functions shaped like the standard stream
// functions. Loose files on disk for now; the archives join the lookup after disk.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

class CVirtualFile {
public:
    // A mode beginning with 'w' opens on disk only; other modes try disk first. Null when not found.
    static CVirtualFile* Open(const char* path, const char* mode);
    static int Close(CVirtualFile* file);
    static size_t Read(void* buffer, size_t size, size_t count, CVirtualFile* file);
    static size_t Write(const void* data, size_t size, size_t count, CVirtualFile* file);
    static int Seek(CVirtualFile* file, long offset, int origin);
    static long Tell(CVirtualFile* file);
    static bool Exists(const char* path);
    // Reads a whole file through the virtual file system; false when it is not found.
    static bool ReadWhole(const char* path, std::string& out);

private:
    CVirtualFile() = default;
    FILE* m_stream = nullptr;
    std::string m_data;      // memory image of an archive entry
    bool m_inMemory = false;
    size_t m_position = 0;
};
