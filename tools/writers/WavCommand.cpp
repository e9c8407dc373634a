// pelagon-tool wav <out.wav> <channels> <rate> <part>...: a 16-bit PCM WAV file made of tones, noise
// and silence (parts "tone:HZ:SECONDS", "noise:SECONDS", "silence:SECONDS", one after the other).
#include <string>
#include <vector>

#include "ToolCommand.h"
#include "WavWriter.h"

namespace vyxWriters {
namespace {

bool SaveWav(const std::string& path, const CWavWriter& wav) { return wav.Save(path); }

int WavCommand(const std::vector<std::string>& args) { return SoundCommand("wav", args, SaveWav); }

}  // namespace

PELAGON_TOOL_COMMAND(wav, "wav", "<out.wav> <channels> <rate> <part>...  (parts tone:HZ:SECONDS, noise:SECONDS, silence:SECONDS)",
                     WavCommand);

}  // namespace vyxWriters
