#include "content/models/vyxSineWaveDeformer.h"

#include <cmath>
#include <numbers>

#include "content/models/vyxPMTemplate.h"
#include "script/host/vyxLua4Compat.h"

CSineWaveDeformer::CSineWaveDeformer(float amplitude, float wavelength, int axis, const std::string& function)
    : CDeformer(function), amplitude(amplitude), wavelength(wavelength), axis(axis) {}

void CSineWaveDeformer::Apply(CEngine* engine, const CPMTemplate* tmpl, CEngineObject* object, float* vertices,
                              int count) {
    double r[4];
    if (CallScript(engine, object, {amplitude, wavelength, phase, static_cast<double>(axis)}, r, 4)) {
        amplitude = static_cast<float>(r[0]);
        wavelength = static_cast<float>(r[1]);
        phase = static_cast<float>(r[2]);
        axis = CLua4Compat::ToInt32(r[3]);
    }
    if (tmpl) Deform(tmpl->GetBoxMin(), tmpl->GetBoxMax(), vertices, count);
}

void CSineWaveDeformer::Deform(const Vector3D& boxMin, const Vector3D& boxMax, float* vertices, int count) const {
    if (!vertices || amplitude <= 0.0f || wavelength <= 0.0f) return;
    if (axis < 0 || axis > 2) return;

    // The wave runs along y for axis 1 and along z otherwise; it moves y for axis 2 and x otherwise.
    const int along = axis == 1 ? 1 : 2;
    const int moved = axis == 2 ? 1 : 0;
    const float low = along == 1 ? boxMin.y : boxMin.z;
    const float extent = along == 1 ? boxMax.y - boxMin.y : boxMax.z - boxMin.z;
    float inverse;
    if (!InverseOf(extent, inverse)) return;

    // The weight falls linearly along the axis (more slowly for the up-and-down wave); the offset
    // moves the point where it reaches zero, past which vertices stay still.
    const float slope = (axis == 2 ? 0.7f : 1.0f) * inverse;
    const float base = (extent - offset) * slope + 1.0f;
    const float k = 2.0f * std::numbers::pi_v<float> / wavelength;
    for (int i = 0; i < count; ++i) {
        float* v = vertices + 4 * i;
        const float t = v[along];
        const float w = base - slope * (t - low);
        if (w >= 0.0f) v[moved] += amplitude * w * std::sin(phase + t * k);
    }
}
