/*
 * Helpers read the engine's main projection and view matrix to decide whether a sphere is drawn
 * while the camera is under the water.
 */
#include "engine/vyxViewCulling.h"

#include <cmath>

#include "engine/vyxScene.h"

namespace vyxLib {

bool IsBelowWater(CEngine* engine) {
    return engine && engine->IsBelowWater();
}

float ViewDistance(CEngine* engine) {
    const Matrix4D& p = engine->GetMainProjection();
    const float denominator = 1.0f - p(2, 2);
    // A denominator within 1e-12 of zero falls back to 20000.
    return std::fabs(denominator) > 1e-12f ? p(3, 2) / denominator : 20000.0f;
}

bool IsCulledUnderWater(CEngine* engine, const Vector3D& centre, float radius) {
    if (!IsBelowWater(engine)) return false;
    const float d = ViewDistance(engine);
    const Vector3D c = centre * *engine->GetMatrix(CEngine::MATRIX_VIEW);
    // Example: r = 1 and a view-space z of -3 give -4 < -2, so the sphere is culled whatever d is.
    return c.z - radius > d || c.z - radius < -2.0f * radius ||
           c.x * c.x + c.y * c.y + c.z * c.z - 8.0f * radius * radius > d * d;
}

}  // namespace vyxLib
