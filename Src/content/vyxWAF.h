// A template's ".waf" shader set: the phase its deformers blend toward, every frame.
#pragma once

class CEngine;
class CPMTemplate;

class CWAF {
public:
    CWAF() = default;
    // Called once a frame from the template's Update.
    void Update(CEngine* engine, CPMTemplate* tmpl) {}

private:
    int m_phase = 1;
    float m_period = 1.0f;
};
