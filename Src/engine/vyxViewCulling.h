// What renderers ask of the view before drawing: whether the camera is under the water, how far it
// sees, and whether a sphere is too far away to draw from under the water.
#pragma once

#include "math/vyxVector3D.h"

class CEngine;

namespace vyxLib {

// The camera is under the current level's water (a level without water counts as above).
bool IsBelowWater(CEngine* engine);
// The far plane of the main projection.
float ViewDistance(CEngine* engine);
// Under the water, a sphere lying behind the camera or beyond the view distance is not drawn.
bool IsCulledUnderWater(CEngine* engine, const Vector3D& centre, float radius);

}  // namespace vyxLib
