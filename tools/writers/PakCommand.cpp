// pelagon-tool pak <folder> <output.pak> [--exclude <relative path>]...
#include <cstdio>

#include "PakWriter.h"
#include "ToolCommand.h"

namespace {

// args[0] and args[1] are the folder and the output; every later word must be "--exclude" followed
// by its value.
int PakCommand(const std::vector<std::string>& args) {
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: pelagon-tool pak <folder> <output.pak> [--exclude <relative path>]...\n");
        return 2;
    }
    std::vector<std::string> excluded;
    for (size_t i = 2; i < args.size(); ++i) {
        // A trailing "--exclude" with no value, or any other word, ends the command with status 2.
        if (args[i] != "--exclude" || i + 1 >= args.size()) {
            std::fprintf(stderr, "pak: unexpected argument [%s]\n", args[i].c_str());
            return 2;
        }
        excluded.push_back(args[++i]);
    }
    // Exit status 0 when the pak is written, 1 when packing fails.
    return vyxWriters::PackFolder(args[0], args[1], excluded) ? 0 : 1;
}

}  // namespace

PELAGON_TOOL_COMMAND(pak, "pak", "<folder> <output.pak> [--exclude <relative path>]...", PakCommand);
