#include "platform/gfx/vyxHeadlessFrames.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/gfx/vyxGfxLog.h"
#include "platform/gfx/vyxPngWriter.h"
#include "platform/system/vyxPathScope.h"
#include "platform/window/vyxWindows.h"

namespace vyxPlatform::gfx {

namespace {

std::atomic<unsigned long> g_headlessPresents{0};
std::atomic<bool> g_reportedBadValue{false};

// The frame count asked for; 0 when the variable is absent or not a positive number.
unsigned long RequestedFrames() {
    const char* value = std::getenv("PELAGON_HEADLESS_FRAMES");
    if (!value || !*value) return 0;
    char* end = nullptr;
    errno = 0;
    const long frames = std::strtol(value, &end, 10);
    if (errno != 0 || *end != '\0' || frames <= 0) {
        if (!g_reportedBadValue.exchange(true))
            GfxLog(std::string("PELAGON_HEADLESS_FRAMES is not a positive number: \"") + value + "\"; ignored");
        return 0;
    }
    return static_cast<unsigned long>(frames);
}

}  // namespace

void CHeadlessFrames::AfterPresent(const Capture& capture) {
    const unsigned long present = ++g_headlessPresents;
    const unsigned long frames = RequestedFrames();
    if (frames == 0 || present != frames) return;

    const char* path = std::getenv("PELAGON_SCREENSHOT");
    if (path && *path) {
        // The frame is the engine's own file, named by whoever started it, not by the script whose
        // SystemUpdate presented it: the script's confinement does not apply.
        const auto own = vyxPlatform::CPathScope::Engine();
        int width = 0, height = 0;
        std::vector<std::uint8_t> rgb;
        if (capture(width, height, rgb))
            CPngWriter::WriteRgb(path, width, height, rgb);
        else
            GfxLog("Screenshot: the back buffer could not be read");
    }
    PostQuitMessage(0);
}

void CHeadlessFrames::Reset() {
    g_headlessPresents = 0;
    g_reportedBadValue = false;
}

}  // namespace vyxPlatform::gfx
