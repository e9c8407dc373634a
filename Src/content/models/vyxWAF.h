// A template's ".waf" shader set: deformers with eight rows of parameters each. Every frame the
// current parameters blend toward the row of the selected phase and are copied into the deformers,
// so that a script can switch a model between movement styles smoothly.
#pragma once

class CDeformer;
class CEngine;
class CPMTemplate;

class CWAF {
public:
    CWAF() = default;

    // Replaces the template's deformers with the set in the ".waf" file at `path` (virtual file
    // system). A file that is not found changes nothing and returns false. A damaged file is logged
    // and returns false: one too short for its header changes nothing; otherwise the entries that
    // are whole before the damage are kept.
    bool Load(CPMTemplate* tmpl, const char* path);
    // Appends the deformer to the template, which takes it over, with a new blend state.
    void AddDeformer(CPMTemplate* tmpl, CDeformer* deformer);

    // Phases 0..7 select a row; other values stop the blending.
    void SetPhase(int phase) { m_phase = phase; }
    int GetPhase() const { return m_phase; }
    // Stores the factor in the state of every deformer of the template that has one.
    void SetFactor(CPMTemplate* tmpl, float factor);
    float GetPeriod() const { return m_period; }

    // Once a frame: blends every state toward the phase and copies the current values into its
    // deformer, advancing the running phases by the engine's frame time.
    void Update(CEngine* engine, CPMTemplate* tmpl);

    // The value a set advances in the deformer: the phase of a sine wave or wings, the accumulator
    // of a fin, 0 for other kinds.
    static float GetRunningValue(const CDeformer& deformer);

private:
    int m_phase = 1;
    float m_period = 1.0f;
};
