// pelagon-tool registry <out> [name=value]...: a registry store holding the text values under the
// game's key (an empty name is the key's default value).
#include <cstdio>
#include <string>
#include <vector>

#include "RegistryWriter.h"
#include "ToolCommand.h"
#include "WriterUtil.h"

namespace vyxWriters {
namespace {

int RegistryCommand(const std::vector<std::string>& args) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (args.empty()) std::fprintf(stderr, "usage: pelagon-tool registry <out> [name=value]...\n");
    if (args.empty() || !SplitPairs(args, 1, "registry", pairs)) return 2;
    CRegistryWriter writer;
    writer.AddKey(CRegistryWriter::kGameKey);
    for (const auto& [name, value] : pairs) writer.AddText(name, value);
    return SavedStatus(writer.Save(args[0]), "registry", args[0]);
}

}  // namespace

PELAGON_TOOL_COMMAND(registry, "registry", "<out> [name=value]...", RegistryCommand);

}  // namespace vyxWriters
