// A named engine material: Direct3D material colours and power shared by every renderer.
#pragma once

#include "math/vyxVector4D.h"

class CMaterial {
public:
    kivMath::Vector4D diffuse;
    kivMath::Vector4D ambient;
    kivMath::Vector4D specular;
    kivMath::Vector4D emissive;
    float power = 0.0f;
};
