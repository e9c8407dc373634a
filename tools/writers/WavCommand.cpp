// pelagon-tool wav [--encoding=KIND] [--extensible] <out.wav> <channels> <rate> <part>...: a WAV file
// made of tones, noise and silence (parts "tone:HZ:SECONDS", "noise:SECONDS", "silence:SECONDS", one
// after the other), 16-bit PCM unless KIND names another encoding (pcm8, pcm16, pcm24, pcm32, float32,
// float64, alaw, mulaw); --extensible writes the extensible header.
#include <cstdio>
#include <string>
#include <vector>

#include "ToolCommand.h"
#include "WavWriter.h"

namespace vyxWriters {
namespace {

bool SaveWav(const std::string& path, const CWavWriter& wav) { return wav.Save(path); }

int WavCommand(const std::vector<std::string>& args) {
    CWavWriter::EEncoding encoding = CWavWriter::EEncoding::Pcm16;
    bool extensible = false;
    std::vector<std::string> rest;
    for (const std::string& arg : args) {
        if (arg == "--extensible") {
            extensible = true;
        } else if (arg.rfind("--encoding=", 0) == 0) {
            if (!CWavWriter::EncodingOf(arg.substr(11), encoding)) {
                std::fprintf(stderr, "wav: unknown encoding %s\n", arg.c_str());
                return 2;
            }
        } else {
            rest.push_back(arg);
        }
    }
    return SoundCommand("wav", rest, SaveWav, [&](CWavWriter& wav) { wav.SetEncoding(encoding, extensible); });
}

}  // namespace

PELAGON_TOOL_COMMAND(wav, "wav",
                     "[--encoding=pcm8|pcm16|pcm24|pcm32|float32|float64|alaw|mulaw] [--extensible] <out.wav> "
                     "<channels> <rate> <part>...  (parts tone:HZ:SECONDS, noise:SECONDS, silence:SECONDS)",
                     WavCommand);

}  // namespace vyxWriters
