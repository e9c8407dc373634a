// The hit record of line queries, filled by every object's IntersectLine.
#pragma once

#include <cfloat>
#include <cstdint>

#include "math/vyxVector3D.h"

class CEngineObject;

class CIntersectInfo {
public:
    bool nearestOnly = true;
    float distance = FLT_MAX;
    Vector3D point;
    Vector3D normal;
    std::int16_t materialIndex = -1;
    float u = 0.0f;
    float v = 0.0f;
    int triangle = -1;
    CEngineObject* object = nullptr;
};
