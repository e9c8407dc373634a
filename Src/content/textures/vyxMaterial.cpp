/*
 * Holds a material's colours and render options. Construction and Reset give the same defaults:
 * zeroed colours, white environment colour, blend mixing and every flag off. CopyFrom copies every
 * field.
 */
#include "content/textures/vyxMaterial.h"

CMaterial::CMaterial() { Reset(); }

void CMaterial::Reset() {
    colours = D3DMATERIAL8{};
    envMapName.clear();
    envColour = 0xFFFFFFFF;
    mipLodBias = 0.0f;
    maxMipLevel = 0;
    mixMode = MIX_BLEND;
    facets = false;
    receiveShadow = false;
    renderToTexture = false;
    useUVOffset = false;
    noFilter = false;
    renderWidth = 0;
    renderHeight = 0;
    renderInterval = 0.0f;
}

void CMaterial::CopyFrom(const CMaterial& other) {
    if (&other != this) *this = other;
}
