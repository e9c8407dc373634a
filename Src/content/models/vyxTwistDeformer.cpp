/*
 * Pushes each vertex's x and y sideways by a half sine of where it lies along z: nothing at either
 * z end of the box, the full amount in the middle. Apply lets the script replace the two amounts
 * before deforming.
 */
#include "content/models/vyxTwistDeformer.h"

#include <cmath>
#include <numbers>

#include "content/models/vyxPMTemplate.h"

CTwistDeformer::CTwistDeformer(float xAmount, float yAmount, const std::string& function)
    : CDeformer(function), xAmount(xAmount), yAmount(yAmount) {}

void CTwistDeformer::Apply(CEngine* engine, const CPMTemplate* tmpl, CEngineObject* object, float* vertices,
                           int count) {
    double r[2];
    if (CallScript(engine, object, {xAmount, yAmount}, r, 2)) {
        xAmount = static_cast<float>(r[0]);
        yAmount = static_cast<float>(r[1]);
    }
    if (tmpl) Deform(tmpl->GetBoxMin(), tmpl->GetBoxMax(), vertices, count);
}

void CTwistDeformer::Deform(const Vector3D& boxMin, const Vector3D& boxMax, float* vertices, int count) const {
    float inverse;
    // When InverseOf gives no inverse of the box's z extent, every vertex is left where it is.
    if (!vertices || !InverseOf(boxMax.z - boxMin.z, inverse)) return;
    const float dx = p + xAmount;
    const float dy = yAmount + q;
    for (int i = 0; i < count; ++i) {
        // Vertices are packed four floats apart, with x, y and z at offsets 0, 1 and 2.
        float* v = vertices + 4 * i;
        // With the box running from z 0 to 10, a vertex at z 5 gets sin(pi * 0.5) = 1, the full
        // push, while vertices at z 0 or 10 get 0.
        const float s = std::sin(std::numbers::pi_v<float> * (v[2] - boxMin.z) * inverse);
        v[0] += s * dx;
        v[1] += s * dy;
    }
}
