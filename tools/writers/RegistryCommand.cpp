// pelagon-tool registry <out> [name=value]...: a registry store holding the text values under the
// game's key (an empty name is the key's default value).
#include <cstdio>
#include <string>
#include <vector>

#include "RegistryWriter.h"
#include "ToolCommand.h"

namespace vyxWriters {
namespace {

int RegistryCommand(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fprintf(stderr, "usage: pelagon-tool registry <out> [name=value]...\n");
        return 2;
    }
    CRegistryWriter writer;
    writer.AddKey(CRegistryWriter::kGameKey);
    for (size_t i = 1; i < args.size(); ++i) {
        const size_t equals = args[i].find('=');
        if (equals == std::string::npos) {
            std::fprintf(stderr, "registry: [%s] is not name=value\n", args[i].c_str());
            return 2;
        }
        writer.AddText(args[i].substr(0, equals), args[i].substr(equals + 1));
    }
    if (!writer.Save(args[0])) {
        std::fprintf(stderr, "registry: cannot write %s\n", args[0].c_str());
        return 1;
    }
    return 0;
}

}  // namespace

PELAGON_TOOL_COMMAND(registry, "registry", "<out> [name=value]...", RegistryCommand);

}  // namespace vyxWriters
