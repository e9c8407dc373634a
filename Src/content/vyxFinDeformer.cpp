/*
 * Stretches a model sideways past a threshold and lifts the stretched part, optionally taking new
 * parameters from a script before each pass.
 */
#include "content/vyxFinDeformer.h"

#include "content/vyxPMTemplate.h"

CFinDeformer::CFinDeformer(float threshold, float scale, float lift, const std::string& function)
    : CDeformer(function), threshold(threshold), scale(scale), lift(lift) {}

void CFinDeformer::Apply(CEngine* engine, const CPMTemplate* tmpl, CEngineObject* object, float* vertices,
                         int count) {
    double r[3];
    // When the script returns three values they replace threshold, scale and lift and stay for
    // later frames.
    if (CallScript(engine, object, {threshold, scale, lift}, r, 3)) {
        threshold = static_cast<float>(r[0]);
        scale = static_cast<float>(r[1]);
        lift = static_cast<float>(r[2]);
    }
    if (tmpl) Deform(tmpl->GetBoxMin(), tmpl->GetBoxMax(), vertices, count);
}

// Vertices are four floats apart. Example: threshold 1, scale 2, lift 0.5, box width 4: x = 3
// gives reach 2, x becomes 6 and z rises by 0.5 × 2 × 0.25 = 0.25; x = -3 also gives reach 2.
// Nothing happens when the box width has no inverse.
void CFinDeformer::Deform(const Vector3D& boxMin, const Vector3D& boxMax, float* vertices, int count) const {
    float inverseWidth;
    if (!vertices || !InverseOf(boxMax.x - boxMin.x, inverseWidth)) return;
    for (int i = 0; i < count; ++i) {
        float* v = vertices + 4 * i;
        const float x = v[0];
        float reach;
        if (x >= threshold) reach = x - threshold;
        else if (x <= -threshold) reach = -x - threshold;
        else continue;
        v[0] = x * scale;
        v[2] += lift * reach * inverseWidth;
    }
}
