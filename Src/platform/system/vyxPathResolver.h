// Every disk open, read or write goes through here: the engine and its games write paths with '\'
// and mixed case, which name files on a case-sensitive Linux file system. It also keeps a game's
// files in its game folder, the engine's own included (see CPathScope).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vyxPlatform {

class CPathResolver {
public:
    // '\' becomes '/', a leading ".\" goes, and each component that exists on disk is matched
    // case-insensitively (an exact match wins). Components that do not exist keep their spelling, so a
    // write creates them as written. Empty when the path is refused (below).
    static std::string Resolve(std::string_view path);
    // True when `path` names something inside the game folder (the current directory) once its
    // case, its ".." and every symbolic link on the way are resolved as the system would; a link
    // to nowhere counts where a write through it would land. Absolute paths, drive letters and empty
    // paths are not inside.
    static bool IsInsideGameFolder(std::string_view path);
    // Why such a path is refused, in every line and message that says so.
    static constexpr const char* kOutsideReason = "outside the game folder";
    // A path leading out of the game folder is refused unless the innermost CPathScope is the
    // user's: every operation here fails on it (errno EACCES), and the first refusal of the scope is
    // logged as `<scope name>: "<path>" refused: outside the game folder`. The engine's own files
    // (no scope at all included) may be named by an absolute path that leads into the folder.
    static bool Admits(std::string_view path);
    // The game's code: a precompiled chunk (".luab", the only files bytecode is loaded from) and the
    // archives that may hold one (".pak", ".zip"), whatever their case.
    static bool IsPrecompiledName(std::string_view name);
    static bool IsCodeFile(std::string_view name);
    static constexpr const char* kCodeReason = "precompiled chunks and archives are not written";
    // Admits, and outside the user's scope the file written (created, replaced, renamed onto or
    // opened for update) is not the game's code, by its name or the name a link leads to: nothing a
    // game runs makes bytecode that would later be loaded. Logged like Admits, with kCodeReason.
    static bool AdmitsWrite(std::string_view path);
    // The resolved path a write may land on (AdmitsWrite); empty when refused.
    static std::string ResolveWrite(std::string_view path);
    // Reading opens regular files only: a folder or a device is refused with a line in the system log.
    // A mode that writes ('w', 'a' or '+') goes through AdmitsWrite.
    static FILE* Open(std::string_view path, const char* mode);
    static bool Exists(std::string_view path);
    static bool IsDirectory(std::string_view path);
    // A regular file (or a link to one): not a folder, device or pipe.
    static bool IsRegularFile(std::string_view path);
    static bool Remove(std::string_view path);
    // The target goes through AdmitsWrite.
    static bool Rename(std::string_view from, std::string_view to);
    // Reads a whole file; false when it cannot be opened or read.
    static bool ReadAll(std::string_view path, std::string& out);
};

}  // namespace vyxPlatform
