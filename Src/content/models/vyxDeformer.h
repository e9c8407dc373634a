// Vertex deformers bend a model object's posed vertices on the processor, after posing, in the
// order of the template's list. They belong to the template.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "content/models/vyxWAFState.h"
#include "math/vyxMath.h"

class CEngine;
class CEngineObject;
class CPMTemplate;

class CDeformer {
public:
    enum EType { SINE_WAVE = 0, TWIST = 2, WINGS = 3, FIN = 4 };

    virtual int GetType() const = 0;
    virtual ~CDeformer();
    // Deforms `count` vertex records of four floats (x, y, z, w) in place.
    virtual void Apply(CEngine* engine, const CPMTemplate* tmpl, CEngineObject* object, float* vertices,
                       int count) = 0;

    // The name that "param" matches, ignoring case: "SineWave", "Twist", "wings" or "fins".
    const char* GetKindName() const;

    // The state a ".waf" set blends; null for a deformer a script made.
    CWAFState* GetWAFState() const { return m_wafState.get(); }
    void SetWAFState(std::unique_ptr<CWAFState> state);

    // The Lua function asked for new parameters before every application; empty for none.
    const std::string& GetFunction() const { return m_function; }

    // A deformer's function may call script functions that would change the model it is deforming:
    // the template's deformer list, which is being walked, or the object's template and vertex
    // arrays, which are being written. Such a function refuses while `deforming`: true, after the
    // log line "<function>: refused inside the model's own deformer function".
    static bool RefusesChange(const char* function, bool deforming);

    // Two free values scripts set with "param"; only the twist reads them.
    float p = 0.0f;
    float q = 0.0f;

protected:
    explicit CDeformer(const std::string& function) : m_function(function) {}

    // Calls the deformer's Lua function with the object's handle and `args`. On success its first
    // `count` results are stored in `results` (non-numbers as 0) and true is returned; a missing
    // function or a failing call stores nothing. The Lua stack is left as it was.
    bool CallScript(CEngine* engine, const CEngineObject* object, std::initializer_list<double> args,
                    double* results, int count) const;

    // 1 / extent, or false when the extent is zero or the inverse is not a finite number: a model
    // flat along a deformer's axis would otherwise fill its vertices with infinities and NaNs.
    static bool InverseOf(float extent, float& inverse);

private:
    std::unique_ptr<CWAFState> m_wafState;
    std::string m_function;
};
