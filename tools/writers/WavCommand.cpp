// pelagon-tool wav <out.wav> <channels> <rate> <part>...: a 16-bit PCM WAV file made of tones, noise
// and silence (parts "tone:HZ:SECONDS", "noise:SECONDS", "silence:SECONDS", one after the other).
#include <cstdio>
#include <string>
#include <vector>

#include "ToolCommand.h"
#include "WavWriter.h"

namespace vyxWriters {
namespace {

int WavCommand(const std::vector<std::string>& args) {
    CWavWriter wav;
    std::string error;
    if (args.empty() || !WavFromArguments(args, 1, wav, error)) {
        std::fprintf(stderr, "wav: %s\n", error.empty() ? "no output file" : error.c_str());
        return 2;
    }
    if (!wav.Save(args[0])) {
        std::fprintf(stderr, "wav: cannot write %s\n", args[0].c_str());
        return 1;
    }
    return 0;
}

}  // namespace

PELAGON_TOOL_COMMAND(wav, "wav", "<out.wav> <channels> <rate> <part>...  (parts tone:HZ:SECONDS, noise:SECONDS, silence:SECONDS)",
                     WavCommand);

}  // namespace vyxWriters
