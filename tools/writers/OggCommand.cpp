// pelagon-tool ogg <out.ogg> <channels> <rate> <part>...: the same sound as the "wav" command makes,
// encoded as Ogg Vorbis.
#include <cstdio>
#include <string>
#include <vector>

#include "OggWriter.h"
#include "ToolCommand.h"
#include "WavWriter.h"

namespace vyxWriters {
namespace {

int OggCommand(const std::vector<std::string>& args) {
    CWavWriter wav;
    std::string error;
    if (args.empty() || !WavFromArguments(args, 1, wav, error)) {
        std::fprintf(stderr, "ogg: %s\n", error.empty() ? "no output file" : error.c_str());
        return 2;
    }
    if (!COggWriter().Save(args[0], wav)) {
        std::fprintf(stderr, "ogg: cannot encode or write %s\n", args[0].c_str());
        return 1;
    }
    return 0;
}

}  // namespace

PELAGON_TOOL_COMMAND(ogg, "ogg", "<out.ogg> <channels> <rate> <part>...  (parts as for wav)", OggCommand);

}  // namespace vyxWriters
