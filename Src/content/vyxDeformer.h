// Vertex deformers bend a model object's posed vertices on the processor, after posing, in the
// order of the template's list. They belong to the template.
#pragma once

class CEngine;
class CEngineObject;
class CPMTemplate;
class CWAFState;

class CDeformer {
public:
    enum EType { SINE_WAVE = 0, TWIST = 2, WINGS = 3, FIN = 4 };

    virtual int GetType() const = 0;
    virtual ~CDeformer() = default;
    // Deforms `count` vertex records of four floats (x, y, z, w) in place.
    virtual void Apply(CEngine* engine, const CPMTemplate* tmpl, CEngineObject* object, float* vertices,
                       int count) = 0;
};
