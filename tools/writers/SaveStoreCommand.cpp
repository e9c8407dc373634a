// pelagon-tool savestore <out> [key=value]...: a save store of Serialize holding the pairs.
#include <cstdio>
#include <string>
#include <vector>

#include "SaveStoreWriter.h"
#include "ToolCommand.h"

namespace vyxWriters {
namespace {

int SaveStoreCommand(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fprintf(stderr, "usage: pelagon-tool savestore <out> [key=value]...\n");
        return 2;
    }
    CSaveStoreWriter writer;
    for (size_t i = 1; i < args.size(); ++i) {
        const size_t equals = args[i].find('=');
        if (equals == std::string::npos) {
            std::fprintf(stderr, "savestore: [%s] is not key=value\n", args[i].c_str());
            return 2;
        }
        writer.Add(args[i].substr(0, equals), args[i].substr(equals + 1));
    }
    if (!writer.Save(args[0])) {
        std::fprintf(stderr, "savestore: cannot write %s\n", args[0].c_str());
        return 1;
    }
    return 0;
}

}  // namespace

PELAGON_TOOL_COMMAND(savestore, "savestore", "<out> [key=value]...", SaveStoreCommand);

}  // namespace vyxWriters
