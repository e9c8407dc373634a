// The console's background: the engine draws its panel with the texture "interface\console",
// colour and alpha as the picture gives them (without it the panel is plain white). A deep sea
// blue, lighter at the top, with faint swell lines, three quarters opaque so the scene shows through.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "content/textures/vyxImageFiles.h"
#include "demo/DemoAssets.h"

namespace vyxDemo {
namespace {

constexpr int kWidth = 256, kHeight = 128;

bool WriteConsoleBackground(const std::filesystem::path& root) {
    std::vector<std::uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Rows bottom first: t is 0 at the panel's bottom edge, 1 at its top.
            const float t = static_cast<float>(y) / static_cast<float>(kHeight - 1);
            const float swell = 0.04f * std::sin(static_cast<float>(x) * 0.05f + static_cast<float>(y) * 0.6f);
            const float light = 0.55f + 0.45f * t + swell + 0.03f * (Noise(x, y) - 0.5f);
            std::uint8_t* p = &rgba[(static_cast<size_t>(y) * kWidth + x) * 4];
            p[0] = static_cast<std::uint8_t>(std::clamp(12.0f * light, 0.0f, 255.0f));
            p[1] = static_cast<std::uint8_t>(std::clamp(38.0f * light, 0.0f, 255.0f));
            p[2] = static_cast<std::uint8_t>(std::clamp(70.0f * light, 0.0f, 255.0f));
            p[3] = 200;
        }
    const std::filesystem::path path = root / "Textures" / "interface" / "console.tga";
    std::filesystem::create_directories(path.parent_path());
    if (vyxLib::WriteTGAWithAlpha(path.string().c_str(), kWidth, kHeight, rgba.data())) return true;
    std::fprintf(stderr, "demo-assets: can't write %s\n", path.string().c_str());
    return false;
}

}  // namespace
}  // namespace vyxDemo

PELAGON_DEMO_ASSETS(console, "console", vyxDemo::WriteConsoleBackground);
