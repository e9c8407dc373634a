// pelagon-tool collisioncache <description.txt> <out.col>: builds a collision cache from a list of
// faces (the lines are listed at CCollisionCacheWriter::AddDescription).
#include <cstdio>
#include <string>
#include <vector>

#include "CollisionCacheWriter.h"
#include "ToolCommand.h"
#include "platform/system/vyxPathResolver.h"

namespace vyxWriters {
namespace {

// Returns 2 for a wrong argument count and 1 for any failure to read, parse or write, with the
// reason printed to stderr; 0 means the cache was saved.
int CollisionCacheCommand(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: pelagon-tool collisioncache <description.txt> <out.col>\n");
        return 2;
    }
    std::string text;
    if (!vyxPlatform::CPathResolver::ReadAll(args[0], text)) {
        std::fprintf(stderr, "collisioncache: cannot read %s\n", args[0].c_str());
        return 1;
    }
    CCollisionCacheWriter writer;
    std::string error;
    if (!writer.AddDescription(text, error)) {
        std::fprintf(stderr, "collisioncache: %s: %s\n", args[0].c_str(), error.c_str());
        return 1;
    }
    // A description can pass parsing and still hold no faces; such a file is refused here instead
    // of being written as an empty cache.
    if (writer.FaceCount() == 0) {
        std::fprintf(stderr, "collisioncache: %s has no faces\n", args[0].c_str());
        return 1;
    }
    if (!writer.Save(args[1])) {
        std::fprintf(stderr, "collisioncache: cannot write %s\n", args[1].c_str());
        return 1;
    }
    return 0;
}

}  // namespace

// Registers the command under the name collisioncache, with its usage text.
PELAGON_TOOL_COMMAND(collisioncache, "collisioncache",
                     "<description.txt> <out.col>  (lines: face X0 Y0 Z0 X1 Y1 Z1 X2 Y2 Z2 [ID])",
                     CollisionCacheCommand);

}  // namespace vyxWriters
