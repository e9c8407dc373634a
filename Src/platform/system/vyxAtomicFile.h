// Files that hold a user's data (settings, save stores, photographs) are replaced whole or not at all:
// the new content goes to a temporary file beside the target, is flushed to disk, then renamed over it.
#pragma once

#include <string>

namespace vyxPlatform {

class CAtomicFile {
public:
    // `path` goes through CPathResolver. On failure the old file (if any) is left as it was, no
    // temporary file stays behind, a line is logged and false is returned.
    static bool Write(const std::string& path, const std::string& data);
};

}  // namespace vyxPlatform
