// Flapping wings: vertices beyond the threshold on either side of x = 0 move up and down (y), more
// the further out they lie.
#pragma once

#include "content/models/vyxDeformer.h"

class CWingsDeformer : public CDeformer {
public:
    CWingsDeformer(float amplitude, float wavelength, float threshold, const std::string& function);

    int GetType() const override { return WINGS; }
    // Asks the Lua function for (amplitude, wavelength, phase), then deforms with the template's
    // bounds.
    void Apply(CEngine* engine, const CPMTemplate* tmpl, CEngineObject* object, float* vertices,
               int count) override;
    // The vertex maths alone, with the bounds given.
    void Deform(const Vector3D& boxMin, const Vector3D& boxMax, float* vertices, int count) const;

    float amplitude;
    float wavelength;
    float phase = 0.0f;
    float threshold;
};
