// The black overlay of the whole picture that scripts fade in and out.
#pragma once

#include <cstdint>

struct IDirect3DDevice8;
class CEngine;

class CFade {
public:
    enum EState : std::uint8_t { FADING_OUT = 0, FADING_IN = 1 };

    // The overlay goes away (alpha toward 0); at once with `instant`.
    void FadeIn(bool instant);
    // The picture goes black (alpha toward 1); at once with `instant`.
    void FadeOut(bool instant);
    // Moves alpha by the frame time, so a full fade takes one second.
    void Step(float frameTime);
    // A black rectangle over the viewport while alpha is above 0.
    void Draw(IDirect3DDevice8* device, CEngine* engine) const;

    EState GetState() const { return m_state; }
    float GetAlpha() const { return m_alpha; }
    // The overlay's colour: black with alpha truncated to a byte.
    std::uint32_t GetColour() const;

private:
    EState m_state = FADING_IN;
    float m_alpha = 0.0f;
};
