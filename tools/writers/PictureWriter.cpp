/*
 * Helpers for the picture tools: a repeatable integer hash noise, smooth tiled value noise built
 * on it, folder creation one path level at a time, and TGA output that first makes the folders the
 * file needs.
 */
#include "PictureWriter.h"

#include <cmath>
#include <cstdio>

#include "content/textures/vyxImageFiles.h"
#include "platform/system/vyxSystem.h"

namespace vyxWriters {

float Noise(int x, int y) {
    // Unsigned arithmetic wraps, so negative coordinates are valid and the same (x, y) always
    // gives the same value; the low 16 bits over 65535 give 0..1 inclusive.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

float TiledNoise(float x, float y, int cells, int seed) {
    const float fx = x * static_cast<float>(cells), fy = y * static_cast<float>(cells);
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
    // The double modulo wraps negative cells into 0..cells-1: cx = -1 with 4 cells gives 3, so the
    // lattice repeats at 1. The seed offsets only the x input.
    const auto at = [&](int cx, int cy) { return Noise(((cx % cells) + cells) % cells + seed, ((cy % cells) + cells) % cells); };
    // The 3t^2 - 2t^3 weight has zero slope at the cell edges, so the cells meet without creases;
    // t = 0.5 gives 0.5.
    const float sx = tx * tx * (3.0f - 2.0f * tx), sy = ty * ty * (3.0f - 2.0f * ty);
    const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return top + (bottom - top) * sy;
}

bool MakeFolders(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    // Each prefix is created in turn: "a/b" makes "a" and then "a/b", returning false at the first
    // failure.
    for (const std::filesystem::path& part : folder) {
        partial /= part;
        if (!vyxPlatform::CreateDirectory(partial.string())) return false;
    }
    return true;
}

bool WritePicture(const std::filesystem::path& path, int size, const Pixels& pixels) {
    // One message covers both a folder that cannot be made and a file that cannot be written.
    if (MakeFolders(path.parent_path()) && vyxLib::WriteTGA(path.string().c_str(), size, size, pixels.data()))
        return true;
    std::fprintf(stderr, "can't write %s\n", path.string().c_str());
    return false;
}

}  // namespace vyxWriters
