// One loose triangle of falling debris, in the sorted triangles' vertex layout.
#pragma once

#include "engine/vyxSortedTriangles.h"
#include "math/vyxVector3D.h"

class CDebrisTriangle {
public:
    CSortedTriangles::SVertex vertices[3]{};
    float lifetime = 0.0f;   // seconds; removed once below 0
    int material = -1;       // level material index
    Vector3D velocity;       // units a second
};
