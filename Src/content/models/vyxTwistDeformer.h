// A twist: x and y pushed by a half sine along z, largest in the middle of the model.
#pragma once

#include "content/models/vyxDeformer.h"

class CTwistDeformer : public CDeformer {
public:
    CTwistDeformer(float xAmount, float yAmount, const std::string& function);

    int GetType() const override { return TWIST; }
    // Asks the Lua function for (x amount, y amount), then deforms with the template's bounds.
    void Apply(CEngine* engine, const CPMTemplate* tmpl, CEngineObject* object, float* vertices,
               int count) override;
    // The vertex maths alone, with the bounds given; p adds to the x amount, q to the y amount.
    void Deform(const Vector3D& boxMin, const Vector3D& boxMax, float* vertices, int count) const;

    float xAmount;
    float yAmount;
};
