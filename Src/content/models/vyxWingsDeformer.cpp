/*
 * Moves vertices up and down (y) by a sine wave running outward from x = 0. Each vertex is scaled
 * by how far it lies toward its own side's edge of the box, and vertices inside the threshold band
 * stay still. Apply lets the script replace the amplitude, wavelength and phase first.
 */
#include "content/models/vyxWingsDeformer.h"

#include <cmath>
#include <numbers>

#include "content/models/vyxPMTemplate.h"

CWingsDeformer::CWingsDeformer(float amplitude, float wavelength, float threshold, const std::string& function)
    : CDeformer(function), amplitude(amplitude), wavelength(wavelength), threshold(threshold) {}

void CWingsDeformer::Apply(CEngine* engine, const CPMTemplate* tmpl, CEngineObject* object, float* vertices,
                           int count) {
    double r[3];
    if (CallScript(engine, object, {amplitude, wavelength, phase}, r, 3)) {
        amplitude = static_cast<float>(r[0]);
        wavelength = static_cast<float>(r[1]);
        phase = static_cast<float>(r[2]);
    }
    if (tmpl) Deform(tmpl->GetBoxMin(), tmpl->GetBoxMax(), vertices, count);
}

void CWingsDeformer::Deform(const Vector3D& boxMin, const Vector3D& boxMax, float* vertices, int count) const {
    if (!vertices || amplitude <= 0.0f || wavelength <= 0.0f) return;
    constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
    // Each side is scaled by its own edge of the box; the wave runs outward on both.
    float inverseRight, inverseLeft;
    // Both edge inverses are worked out once, outside the loop. With boxMin.x = -4, a vertex at x
    // = -2 gets x * inverseLeft = 0.5, the same as x = 2 when boxMax.x = 4.
    const bool right = InverseOf(boxMax.x, inverseRight);
    const bool left = InverseOf(boxMin.x, inverseLeft);
    for (int i = 0; i < count; ++i) {
        float* v = vertices + 4 * i;
        const float x = v[0];
        // With a threshold of 0.5, vertices with x strictly between -0.5 and 0.5 are skipped. A
        // threshold of zero or less skips none.
        if (x < threshold && x > -threshold) continue;
        // A vertex at exactly x = 0 counts as being on the left side.
        const bool positive = x > 0.0f;
        if (positive ? !right : !left) continue;  // a side with no extent stays still
        const float inverseEdge = positive ? inverseRight : inverseLeft;
        // Flipping the sign for negative x keeps x * k positive on both sides, so the wave mirrors
        // about x = 0.
        const float k = positive ? kTwoPi : -kTwoPi;
        v[1] += amplitude * (x * inverseEdge) * std::sin(phase + x * k / wavelength);
    }
}
