// Writes 8-bit RGB pictures as PNG files (the headless run's screenshot).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vyxPlatform::gfx {

class CPngWriter {
public:
    // `rgb` holds width x height pixels of 3 bytes, rows top-down. The file is written as CAtomicFile
    // writes (through the resolver; a failed write leaves any old file whole). False, with a log
    // line, on failure.
    static bool WriteRgb(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb);
};

}  // namespace vyxPlatform::gfx
