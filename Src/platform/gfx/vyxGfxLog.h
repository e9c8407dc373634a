// Where the gfx layer reports refused calls: the platform's system log (the engine's console once
// it has pointed the hook there).
#pragma once

#include <string>

namespace vyxPlatform::gfx {

void GfxLog(const std::string& line);

}  // namespace vyxPlatform::gfx
