// A sine wave travelling along the model (a swimming fish): sideways (x) along z or y, or up and
// down (y) along z, fading toward the far end.
#pragma once

#include "content/models/vyxDeformer.h"

class CSineWaveDeformer : public CDeformer {
public:
    CSineWaveDeformer(float amplitude, float wavelength, int axis, const std::string& function);

    int GetType() const override { return SINE_WAVE; }
    // Asks the Lua function for (amplitude, wavelength, phase, axis), then deforms with the
    // template's bounds.
    void Apply(CEngine* engine, const CPMTemplate* tmpl, CEngineObject* object, float* vertices,
               int count) override;
    // The vertex maths alone, with the bounds given.
    void Deform(const Vector3D& boxMin, const Vector3D& boxMax, float* vertices, int count) const;

    float amplitude;
    float wavelength;
    float phase = 0.0f;
    float offset = 0.0f;
    int axis;  // 0: x along z, 1: x along y, 2: y along z; others deform nothing
};
