// Files that hold a user's data (settings, save stores, photographs) are replaced whole or not at all:
// the new content goes to a temporary file beside the target, is flushed to disk, then renamed over it.
#pragma once

#include <string>

namespace vyxPlatform {

class CAtomicFile {
public:
    // `path` goes through CPathResolver (AdmitsWrite). On failure the old file (if any) is left as it was, no
    // temporary file stays behind, a line is logged and false is returned. A file whose write bits
    // do not let this user change it is refused, the super-user held to the owner's bit. The
    // replacement keeps the old file's mode (and its owner, where the user may give it). Temporary
    // files of the target left by writers that died before their rename are removed first.
    static bool Write(const std::string& path, const std::string& data);
};

}  // namespace vyxPlatform
