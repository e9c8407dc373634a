// The demo's generated data, made by `pelagon-tool demo-assets <folder>`. Each feature of the demo
// registers its own maker (PELAGON_DEMO_ASSETS) in a file of this folder; the command runs them all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vyxDemo {

using Pixels = std::vector<std::uint8_t>;
using AssetMakerFn = bool (*)(const std::filesystem::path& root);

struct CDemoAssetsRegistrar {
    CDemoAssetsRegistrar(const char* name, AssetMakerFn fn);
};

// A square 24-bit picture (bottom-up rows, BGR as TGA stores it) written as a TGA file.
bool WritePicture(const std::filesystem::path& path, int size, const Pixels& pixels);
// A writer's bytes saved to a file, folders made.
bool SaveFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// A square 24-bit picture from a colour function of (x, y) in 0..1, components in 0..1.
template <typename Colour>
Pixels Painted(int size, Colour colour);

// A tangent-space normal map (x along u, y along v, z out of the surface) of a height function of
// (x, y) in 0..1, its slopes scaled by `strength`.
template <typename HeightFn>
Pixels NormalMap(int size, float strength, HeightFn height);

// A small repeatable hash noise in 0..1.
float Noise(int x, int y);

}  // namespace vyxDemo

#define PELAGON_DEMO_ASSETS(id, name, fn) static ::vyxDemo::CDemoAssetsRegistrar s_demoAssets_##id(name, fn)

#include "demo/DemoAssets.inl"
