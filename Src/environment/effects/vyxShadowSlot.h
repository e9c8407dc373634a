// One slot of the shadow manager: a texture the shadow is drawn into, the level material that
// shows it and the decal that would project it.
#pragma once

#include <cstdint>
#include <memory>

#include "content/textures/vyxTexture.h"
#include "environment/effects/vyxDecalShadow.h"

class CShadowSlot {
public:
    // Back to a slot without device objects (the eviction's step).
    void Reset() {
        decal.reset();
        texture = nullptr;
        materialId = -1;
        width = 0;
        height = 0;
    }

    std::int16_t materialId = -1;
    int width = 0;    // the shadow's extent in scene units
    int height = 0;
    std::unique_ptr<CDecalShadow> decal;
    // The slot's own texture, which its level material shows too.
    CTextureRef texture;
};
