// The pictures a new game needs before it has its own: the engine's textures that it looks for by
// name (the sea's texture and foam, the bump frames that ripple it, the sun) and the first game's
// hull and sail (docs/first-game.md). `pelagon-tool textures <game folder>` writes them; the demo's
// data takes the same ones.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "PictureWriter.h"

namespace vyxWriters {

class CDefaultTexturesWriter {
public:
    // Textures\water\ocean, Textures\water\foam, bumpmap\bumpmap00_bump.tga to bumpmap25_bump.tga
    // and Textures\Sun under `folder`. A picture the folder already has (under any extension the
    // engine reads, and for a bump frame under the name "savebump" writes) is kept and named in
    // `kept`; false when a file cannot be written.
    static bool WriteEngineTextures(const std::filesystem::path& folder, std::vector<std::string>& kept);
    // Textures\hull and Textures\sail, kept the same way.
    static bool WriteFirstGameTextures(const std::filesystem::path& folder, std::vector<std::string>& kept);

    // Sailcloth: off-white with a fine weave.
    static Pixels Sail(int size);
};

}  // namespace vyxWriters
