// One planet of the sky: its texture, size, spin about the vertical axis and orbit about its axis.
#pragma once

#include <string>

#include "content/textures/vyxTexture.h"
#include "math/vyxVector3D.h"


class CPlanet {
public:
    std::string textureName;   // "Planets\" and the planet's name
    CTextureRef texture;
    float size = 1.0f;         // uniform scale of the planet mesh
    float spinPhase = 0.0f;    // radians
    float spinRate = 0.0f;     // radians a second
    float orbitPhase = 0.0f;   // radians about the axis
    float orbitRate = 0.0f;    // radians a second
    kivMath::Vector3D axis{0.0f, 1.0f, 0.0f};

    // The unit direction from the camera toward the planet for its orbit phase.
    kivMath::Vector3D GetDirection() const;
};
