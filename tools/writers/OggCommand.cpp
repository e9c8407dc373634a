// pelagon-tool ogg <out.ogg> <channels> <rate> <part>...: the sound the "wav" command makes, encoded
// as Ogg Vorbis.
#include <string>
#include <vector>

#include "OggWriter.h"
#include "ToolCommand.h"
#include "WavWriter.h"

namespace vyxWriters {
namespace {

bool SaveOgg(const std::string& path, const CWavWriter& wav) { return COggWriter().Save(path, wav); }

int OggCommand(const std::vector<std::string>& args) { return SoundCommand("ogg", args, SaveOgg); }

}  // namespace

PELAGON_TOOL_COMMAND(ogg, "ogg", "<out.ogg> <channels> <rate> <part>...  (parts as for wav)", OggCommand);

}  // namespace vyxWriters
