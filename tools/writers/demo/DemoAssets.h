// The demo's generated data, made by `pelagon-tool demo-assets <folder>`. Each feature of the demo
// registers its own maker (PELAGON_DEMO_ASSETS) in a file of this folder; the command runs them all.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "PictureWriter.h"

namespace vyxDemo {

// Pictures are painted and written as the tools' other data is.
using vyxWriters::Noise;
using vyxWriters::Painted;
using vyxWriters::Pixels;
using vyxWriters::WritePicture;
using AssetMakerFn = bool (*)(const std::filesystem::path& root);

struct CDemoAssetsRegistrar {
    CDemoAssetsRegistrar(const char* name, AssetMakerFn fn);
};

// A writer's bytes saved to a file, folders made.
bool SaveFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// A tangent-space normal map (x along u, y along v, z out of the surface) of a height function of
// (x, y) in 0..1, its slopes scaled by `strength`.
template <typename HeightFn>
Pixels NormalMap(int size, float strength, HeightFn height) {
    return Painted(size, [&](float x, float y, float* rgb) {
        const float e = 1.0f / static_cast<float>(size);
        const float dx = (height(x + e, y) - height(x - e, y)) * strength;
        const float dy = (height(x, y + e) - height(x, y - e)) * strength;
        const float length = std::sqrt(dx * dx + dy * dy + 1.0f);
        rgb[0] = 0.5f - 0.5f * dx / length;
        rgb[1] = 0.5f - 0.5f * dy / length;
        rgb[2] = 0.5f + 0.5f / length;
    });
}

}  // namespace vyxDemo

#define PELAGON_DEMO_ASSETS(id, name, fn) static ::vyxDemo::CDemoAssetsRegistrar s_demoAssets_##id(name, fn)
