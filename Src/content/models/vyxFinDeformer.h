// Fins: vertices beyond the threshold on either side of x = 0 are pulled in or out (x scaled) and
// lifted (z) in proportion to how far out they lie.
#pragma once

#include "content/models/vyxDeformer.h"

class CFinDeformer : public CDeformer {
public:
    CFinDeformer(float threshold, float scale, float lift, const std::string& function);

    int GetType() const override { return FIN; }
    // Asks the Lua function for (threshold, scale, lift), then deforms with the template's bounds.
    void Apply(CEngine* engine, const CPMTemplate* tmpl, CEngineObject* object, float* vertices,
               int count) override;
    // The vertex maths alone, with the bounds given.
    void Deform(const Vector3D& boxMin, const Vector3D& boxMax, float* vertices, int count) const;

    float threshold;
    float scale;
    float lift;
    float accumulator = 0.0f;  // advanced by a ".waf" set; drives the beat
};
