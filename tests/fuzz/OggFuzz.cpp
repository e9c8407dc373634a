// Ogg Vorbis files read through the virtual file system: open, decode a bounded part block by block,
// go back to the start, decode again.
#include <cstdint>
#include <vector>

#include "FuzzInput.h"
#include "files/vyxVirtualFile.h"
#include "media/sound/vyxOggStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzzsupport::InputFile file(data, size, "ogg");
    COggStream stream;
    if (!stream.Open(CVirtualFile::Open(file.Path().c_str(), "rb"), "fuzz.ogg")) return 0;
    stream.GetTotalFrames();
    std::vector<std::uint8_t> block(4096);
    bool ended = false;
    for (int i = 0; i < 64 && !ended; ++i) stream.Decode(block.data(), block.size(), ended);
    if (stream.Rewind()) stream.Decode(block.data(), block.size(), ended);
    return 0;
}
