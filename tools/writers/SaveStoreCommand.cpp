// pelagon-tool savestore <out> [key=value]...: a save store of Serialize holding the pairs.
#include <cstdio>
#include <string>
#include <vector>

#include "SaveStoreWriter.h"
#include "ToolCommand.h"
#include "WriterUtil.h"

namespace vyxWriters {
namespace {

int SaveStoreCommand(const std::vector<std::string>& args) {
    std::vector<std::pair<std::string, std::string>> pairs;
    // Missing arguments and pairs that SplitPairs rejects both end with status 2; the pairs start
    // at args[1], after the output path.
    if (args.empty()) std::fprintf(stderr, "usage: pelagon-tool savestore <out> [key=value]...\n");
    if (args.empty() || !SplitPairs(args, 1, "savestore", pairs)) return 2;
    CSaveStoreWriter writer;
    // Pairs are added in command-line order, so the store keeps that order, duplicates included.
    for (const auto& [key, value] : pairs) writer.Add(key, value);
    return SavedStatus(writer.Save(args[0]), "savestore", args[0]);
}

}  // namespace

PELAGON_TOOL_COMMAND(savestore, "savestore", "<out> [key=value]...", SaveStoreCommand);

}  // namespace vyxWriters
