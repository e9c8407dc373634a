// A readable file of the virtual file system: a loose file on disk, else an entry of the ".pak"
// archives ("data.pak", then "data1.pak" ... "data9.pak", later archives winning), else an entry of
// "data.zip". Archive entries are loaded whole into memory. The functions are shaped like the
// standard stream functions (buffer, item size, count, then the file) so that a loader is written
// once for both kinds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "files/vyxEntryBytes.h"

class CVirtualFile {
public:
    // A mode beginning with 'w' or 'W' opens on disk only; other modes try disk first, then the
    // archives. Null when nothing was found.
    static CVirtualFile* Open(const char* path, const char* mode);
    static int Close(CVirtualFile* file);
    // Whole items only: a memory file returns 0 and stays put when not one more item fits.
    static size_t Read(void* buffer, size_t size, size_t count, CVirtualFile* file);
    // Disk files only.
    static size_t Write(const void* data, size_t size, size_t count, CVirtualFile* file);
    // 0, or -1 when the origin is unknown or the target lies outside 0..size of a memory file.
    static int Seek(CVirtualFile* file, long offset, int origin);
    static long Tell(CVirtualFile* file);
    // One line of at most size - 1 characters; the same rule for disk and memory: "\r" and "\r\n"
    // end a line and come back as "\n". Null at the end of the file.
    static char* Gets(char* buffer, int size, CVirtualFile* file);
    // A loose file or a ".pak" entry ("data.zip" is not consulted).
    static bool Exists(const char* path);
    // The path would open for reading: the same lookup as Open, "data.zip" included, without loading
    // an archive entry.
    static bool CanOpen(const char* path);
    // Looks the path up in the ".pak" archives; with a file, loads the entry into it.
    static bool ReadFromPak(const char* path, CVirtualFile* file, int* size);
    // The ".pak" archives, then "data.zip"; the zip needs both a file and a size output.
    static bool ReadFromArchives(const char* path, CVirtualFile* file, int* size);
    // Reads a whole file through the virtual file system; false when it is not found.
    static bool ReadWhole(const char* path, std::string& out);
    // The same into entry bytes, an archive entry's handed over without a copy. False as well when a
    // loose file cannot be read whole.
    static bool ReadWhole(const char* path, vyxLib::EntryBytes& out);

    // The archive tables are read once per process; tests that write new archives read them again.
    static void ResetArchivesForTests();

private:
    CVirtualFile() = default;
    int NextByte();
    void SkipByteIf(int expected);

    vyxLib::EntryBytes m_data;          // the whole entry of an archive; empty for a disk file
    size_t m_position = 0;
    FILE* m_file = nullptr;             // the open loose file
};

// Closes its file however the holder's scope ends (a Lua error leaving a script function too).
struct SVirtualFileCloser {
    void operator()(CVirtualFile* file) const { CVirtualFile::Close(file); }
};
using CVirtualFilePtr = std::unique_ptr<CVirtualFile, SVirtualFileCloser>;
