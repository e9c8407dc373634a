// Every disk open, read or write goes through here: the engine and its games write paths with '\'
// and mixed case, which name files on a case-sensitive Linux file system. It also keeps a script's
// files in its game folder (see CPathScope).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vyxPlatform {

class CPathResolver {
public:
    // '\' becomes '/', a leading ".\" goes, and each component that exists on disk is matched
    // case-insensitively (an exact match wins). Components that do not exist keep their spelling, so a
    // write creates them as written. Empty when a script's path is refused (below).
    static std::string Resolve(std::string_view path);
    // True when `path` names something inside the game folder (the current directory) once its
    // case, its ".." and every symbolic link on the way are resolved as the system would; a link
    // to nowhere counts where a write through it would land. Absolute paths, drive letters and empty
    // paths are not inside.
    static bool IsInsideGameFolder(std::string_view path);
    // Why such a path is refused, in every line and message that says so.
    static constexpr const char* kOutsideReason = "outside the game folder";
    // Inside a script function's scope, a path leading out of the game folder is refused: every
    // operation here fails on it (errno EACCES), and the first refusal of the call is logged as
    // `<function>: "<path>" refused: outside the game folder`. Elsewhere every path is admitted.
    static bool Admits(std::string_view path);
    // Reading opens regular files only: a folder or a device is refused with a line in the system log.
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
