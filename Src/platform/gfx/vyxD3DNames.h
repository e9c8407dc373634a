// Direct3D's names for the values the call log shows ("ZENABLE", "TRIANGLELIST", ...); numbers
// for values without a name.
#pragma once

#include <string>

#include "platform/gfx/vyxD3D8.h"

namespace vyxPlatform::gfx {

class CD3DNames {
public:
    static std::string RenderState(DWORD state);
    static std::string StageState(DWORD type);
    static std::string Transform(DWORD type);
    static std::string Primitive(DWORD type);
    static std::string Pool(DWORD pool);
    static std::string Format(DWORD format);
    // "DISCARD|NOOVERWRITE", or "0".
    static std::string LockFlags(DWORD flags);
};

}  // namespace vyxPlatform::gfx
