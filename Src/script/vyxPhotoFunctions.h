// Photographs: the back buffer saved as a JPEG file under "textures\" with a small grey thumbnail
// beside it, so that the game can show both as ordinary textures.
#pragma once

#include <string>

#include "platform/gfx/vyxD3D8.h"

namespace vyxLib {

// Quality of both files.
constexpr int kPhotoQuality = 90;
constexpr int kThumbWidth = 160;
constexpr int kThumbHeight = 120;

// Writes "textures\<name>.jpg" (at half size with `half`) and "textures\<name>_thumb.jpg" from the
// back buffer's width x height top-left part, and drops both names from the engine's texture cache
// so that they are read again. The folders "textures", "textures\photos" and "textures\photos\hd"
// are made when missing. Any failure ends it silently, leaving what is on disk whole.
void TakeScreenshot(IDirect3DDevice8* device, const std::string& name, int width, int height, bool half);

}  // namespace vyxLib
