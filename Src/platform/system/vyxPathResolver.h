// Every disk open, read or write goes through here: the engine and its games write paths with '\'
// and mixed case, which name files on a case-sensitive Linux file system.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vyxPlatform {

class CPathResolver {
public:
    // '\' becomes '/', a leading ".\" goes, and each component that exists on disk is matched
    // case-insensitively (an exact match wins). Components that do not exist keep their spelling, so a
    // write creates them as written.
    static std::string Resolve(std::string_view path);
    static FILE* Open(std::string_view path, const char* mode);
    static bool Exists(std::string_view path);
    static bool IsDirectory(std::string_view path);
    // A regular file (or a link to one): not a folder, device or pipe.
    static bool IsRegularFile(std::string_view path);
    static bool Remove(std::string_view path);
    static bool Rename(std::string_view from, std::string_view to);
    // Reads a whole file; false when it cannot be opened or read.
    static bool ReadAll(std::string_view path, std::string& out);
};

}  // namespace vyxPlatform
