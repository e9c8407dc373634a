// pelagon-tool savecontainer <out> [file]...: a save container of SerializeFile holding a snapshot of
// each file under its path as given.
#include <cstdio>
#include <string>
#include <vector>

#include "SaveContainerWriter.h"
#include "ToolCommand.h"
#include "WriterUtil.h"
#include "platform/system/vyxPathResolver.h"

namespace vyxWriters {
namespace {

int SaveContainerCommand(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fprintf(stderr, "usage: pelagon-tool savecontainer <out> [file]...\n");
        return 2;
    }
    CSaveContainerWriter writer;
    for (size_t i = 1; i < args.size(); ++i) {
        std::string data;
        if (!vyxPlatform::CPathResolver::ReadAll(args[i], data)) {
            std::fprintf(stderr, "savecontainer: cannot read %s\n", args[i].c_str());
            return 1;
        }
        writer.Add(args[i], data);
    }
    return SavedStatus(writer.Save(args[0]), "savecontainer", args[0]);
}

}  // namespace

PELAGON_TOOL_COMMAND(savecontainer, "savecontainer", "<out> [file]...", SaveContainerCommand);

}  // namespace vyxWriters
