// The demo's generated data, made by `pelagon-tool demo-assets <folder>`. Each feature of the demo
// registers its own maker (PELAGON_DEMO_ASSETS) in a file of this folder; the command runs them all.
#pragma once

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

}  // namespace vyxDemo

#define PELAGON_DEMO_ASSETS(id, name, fn) static ::vyxDemo::CDemoAssetsRegistrar s_demoAssets_##id(name, fn)
