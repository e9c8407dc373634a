/*
 * Forwards each gfx log line unchanged to the platform's system log.
 */
#include "platform/gfx/vyxGfxLog.h"

#include "platform/system/vyxSystem.h"

namespace vyxPlatform::gfx {

void GfxLog(const std::string& line) {
    vyxPlatform::SystemLog(line);
}

}  // namespace vyxPlatform::gfx
