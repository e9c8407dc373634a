// pelagon-tool particles <out> [field=value]...: a particle definition file; fields not given keep
// the engine's defaults (the names are listed at CParticleWriter::Set).
#include <cstdio>
#include <string>
#include <vector>

#include "ParticleWriter.h"
#include "ToolCommand.h"
#include "WriterUtil.h"

namespace vyxWriters {
namespace {

// args[0] is the output path and the pairs are split from index 1 on; no arguments, or pairs that
// cannot be split, end the command with status 2.
int ParticlesCommand(const std::vector<std::string>& args) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (args.empty()) std::fprintf(stderr, "usage: pelagon-tool particles <out> [field=value]...\n");
    if (args.empty() || !SplitPairs(args, 1, "particles", pairs)) return 2;
    CParticleWriter writer;
    // Pairs are applied in order, so a later value for the same field replaces an earlier one; the
    // first refused pair stops the command with status 2 before anything is written.
    for (const auto& [name, value] : pairs) {
        const std::string error = writer.Set(name, value);
        if (!error.empty()) {
            std::fprintf(stderr, "particles: %s\n", error.c_str());
            return 2;
        }
    }
    // The exit status is derived from the save result by SavedStatus.
    return SavedStatus(writer.Save(args[0]), "particles", args[0]);
}

}  // namespace

PELAGON_TOOL_COMMAND(particles, "particles",
                     "<out> [field=value]...  (minwidth minheight maxwidth maxheight burst flags pps "
                     "direction=x,y,z spread gravity blend fade angle sprite travel minspeed maxspeed "
                     "colour=r,g,b size fillname=c)",
                     ParticlesCommand);

}  // namespace vyxWriters
