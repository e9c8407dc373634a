/*
 * Alpha of a black overlay over the whole viewport: FadeIn or FadeOut picks the direction, and can
 * jump to its end at once. Step moves alpha toward that end each frame, and Draw blends the black
 * rectangle with that alpha.
 */
#include "screen/vyxFade.h"

#include <algorithm>

#include "engine/vyxScene.h"
#include "screen/vyxScreen.h"

void CFade::FadeIn(bool instant) {
    m_state = FADING_IN;
    if (instant) m_alpha = 0.0f;
}

void CFade::FadeOut(bool instant) {
    m_state = FADING_OUT;
    if (instant) m_alpha = 1.0f;
}

void CFade::Step(float frameTime) {
    // Any state other than FADING_IN moves alpha toward 1.
    if (m_state == FADING_IN)
        m_alpha = std::max(m_alpha - frameTime, 0.0f);
    else
        m_alpha = std::min(m_alpha + frameTime, 1.0f);
}

std::uint32_t CFade::GetColour() const {
    // Only the alpha byte is set, so RGB stays black; alpha 0.5 gives 0x7F000000.
    return static_cast<std::uint32_t>(static_cast<int>(m_alpha * 255.0f)) << 24;
}

void CFade::Draw(IDirect3DDevice8* device, CEngine* engine) const {
    if (m_alpha <= 0.0f || !device || !engine) return;
    const D3DVIEWPORT8& viewport = engine->GetViewport();
    // The items drawn before may have left additive or multiplying factors.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // With no texture bound, the rectangle shows just its colour.
    device->SetTexture(0, nullptr);
    CScreen::DrawRect(device, static_cast<float>(viewport.X), static_cast<float>(viewport.Y),
                      static_cast<float>(viewport.Width), static_cast<float>(viewport.Height), GetColour(), nullptr,
                      0.0f);
}
