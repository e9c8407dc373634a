// A named engine material: the lighting colours of a draw and the switches scripts set on it. The
// engine keeps one map of them by name; texture stages link to one each.
#pragma once

#include <string>

#include "engine/vyxRefCounted.h"
#include "math/vyxVector4D.h"
#include "platform/gfx/vyxD3D8Types.h"

// Counted like textures: the engine's registry holds one reference per name, linked level
// materials hold their own.
class CMaterial : public CRefCounted {
public:
    enum EMixMode : int { MIX_BLEND = 0, MIX_ADD = 1 };

    CMaterial();
    // Back to the script defaults. The reflection and paint maps, the render function and the
    // illumination survive a reset.
    void Reset();
    void CopyFrom(const CMaterial& other);

    D3DMATERIAL8 colours;          // diffuse, ambient, specular, emissive and the specular power
    std::string envMapName;        // stage 4
    std::string reflectMapName;    // stage 5
    std::string paintMapName;      // stage 6
    std::string renderFunction;    // the Lua function that draws a render-to-texture target
    bool renderToTexture = false;
    int renderWidth = 0;
    int renderHeight = 0;
    float renderInterval = 0.0f;   // seconds between redraws of the target
    D3DCOLOR envColour = 0xFFFFFFFF;
    kivMath::Vector4D illumination{0.0f, 0.0f, 0.0f, 0.0f};
    float mipLodBias = 0.0f;
    DWORD maxMipLevel = 0;
    int mixMode = MIX_BLEND;
    bool facets = false;
    bool useUVOffset = false;
    bool noFilter = false;
    bool receiveShadow = false;
};

using CMaterialRef = CRef<CMaterial>;
