// pelagon-tool textures <game folder>: the engine's default textures (the sea, its foam, the bump
// frames, the sun) and the first game's hull and sail, written into a game folder as TGA pictures.
// Pictures the folder already has are kept.
#include <cstdio>

#include "DefaultTexturesWriter.h"
#include "ToolCommand.h"

namespace vyxWriters {
namespace {

int TexturesCommand(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: pelagon-tool textures <game folder>\n");
        return 2;
    }
    std::vector<std::string> kept;
    const bool engine = CDefaultTexturesWriter::WriteEngineTextures(args[0], kept);
    const bool firstGame = CDefaultTexturesWriter::WriteFirstGameTextures(args[0], kept);
    for (const std::string& name : kept) std::printf("kept %s: the folder has its own\n", name.c_str());
    return engine && firstGame ? 0 : 1;
}

}  // namespace
}  // namespace vyxWriters

PELAGON_TOOL_COMMAND(textures, "textures",
                     "<game folder>  (the engine's default sea, foam, bump frames and sun, and the first game's "
                     "hull and sail; pictures the folder has are kept)",
                     vyxWriters::TexturesCommand);
