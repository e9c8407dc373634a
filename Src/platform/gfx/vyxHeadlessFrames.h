// Headless runs of the engine end by themselves: with PELAGON_HEADLESS_FRAMES=N in the
// environment, the N-th present saves the back buffer to PELAGON_SCREENSHOT (when set) and posts
// the quit message, so the script's loop on SystemUpdate returns.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace vyxPlatform::gfx {

class CHeadlessFrames {
public:
    // Reads the picture as 8-bit RGB rows top-down; false when it cannot.
    using Capture = std::function<bool(int& width, int& height, std::vector<std::uint8_t>& rgb)>;

    // Called after every present of every device.
    static void AfterPresent(const Capture& capture);
    // Back to no presents counted (tests).
    static void Reset();
};

}  // namespace vyxPlatform::gfx
