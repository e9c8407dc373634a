// pelagon-tool demo-assets <folder>: writes the demo's generated data (textures, models) into a
// folder laid out as the game's data, beside the demo's scripts.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ToolCommand.h"
#include "content/vyxImageFiles.h"

namespace {

using Pixels = std::vector<std::uint8_t>;

bool WritePicture(const std::filesystem::path& path, int size, Pixels pixels) {
    std::filesystem::create_directories(path.parent_path());
    if (vyxLib::WriteTGA(path.string().c_str(), size, size, pixels.data())) return true;
    std::fprintf(stderr, "demo-assets: can't write %s\n", path.string().c_str());
    return false;
}

// A soft warm glow fading to black at the rim: drawn additively, black adds nothing.
Pixels Flare(int size) {
    Pixels pixels(static_cast<size_t>(size) * size * 3);
    const float centre = (static_cast<float>(size) - 1.0f) / 2.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float d = std::hypot(static_cast<float>(x) - centre, static_cast<float>(y) - centre) / centre;
            const float glow = std::pow(std::max(0.0f, 1.0f - d), 2.0f);
            std::uint8_t* p = &pixels[(static_cast<size_t>(y) * size + x) * 3];
            p[0] = static_cast<std::uint8_t>(255.0f * glow);
            p[1] = static_cast<std::uint8_t>(220.0f * glow);
            p[2] = static_cast<std::uint8_t>(150.0f * glow);
        }
    return pixels;
}

int DemoAssetsCommand(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: pelagon-tool demo-assets <folder>\n");
        return 2;
    }
    const std::filesystem::path root(args[0]);
    bool ok = WritePicture(root / "Textures" / "flare.tga", 64, Flare(64));
    // The render target's own file: its name must exist; the picture is drawn live over it.
    ok = WritePicture(root / "Textures" / "panel.tga", 64, Pixels(64 * 64 * 3, 0x40)) && ok;
    return ok ? 0 : 1;
}

}  // namespace

PELAGON_TOOL_COMMAND(demo_assets, "demo-assets", "<folder>", DemoAssetsCommand);
