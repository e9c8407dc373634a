/*
 * Builds a fixed vertex buffer of star points once per device reset and draws it as a point list
 * around the viewer. StarPosition and StarColour are static and deterministic given their inputs,
 * so only the two random draws per star change between resets. Render swaps in its own world and
 * view matrices around the draw and puts the engine's matrices back afterwards.
 */
#include "environment/sky/vyxStarField.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/vyxReleaseInterface.h"
#include "engine/vyxScene.h"
#include "engine/vyxStageStates.h"
#include "environment/sky/vyxStripMesh.h"
#include "platform/system/vyxRandom.h"

namespace {
// Matches kFVF: a position, then one packed diffuse colour.
struct SStarVertex {
    float x, y, z;
    D3DCOLOR colour;
};
static_assert(sizeof(SStarVertex) == 16);
}  // namespace

CStarField::~CStarField() { OnEvict(); }

bool CStarField::OnEvict() {
    vyxLib::ReleaseInterface(m_buffer);
    return true;
}

kivMath::Vector3D CStarField::StarPosition(int index) {
    const float a = static_cast<float>(index) * 0.0261799395f;
    const float u = std::sin(a * std::sin(a)) + std::cos(a) - 0.1f * std::cos(a * std::sin(a));
    const float v = std::sin(a) + std::cos(a * std::cos(a)) - 0.1f * std::sin(a * std::cos(a));
    // The first star's angle is 0, where V / a and U / a have no value: it stands on the horizon.
    const float w = a == 0.0f ? 0.0f : std::sin(v / a) * std::cos(a * u) - std::cos(u / a) * std::sin(a * v);
    const float length = std::sqrt(u * u + v * v + w * w);
    // A degenerate direction falls back to a star straight overhead.
    if (!(length > 1e-10f)) return kivMath::Vector3D(0.0f, 400.0f, 0.0f);
    // Taking |w| as the height keeps every star at or above the horizon, and the scale puts each
    // star 400 units out.
    return kivMath::Vector3D(u, std::fabs(w), v) * (400.0f / length);
}

D3DCOLOR CStarField::StarColour(int tintDraw, int brightnessDraw) {
    static constexpr float kTints[6][3] = {{1.0f, 0.75f, 0.75f}, {0.75f, 1.0f, 0.75f}, {0.75f, 0.75f, 1.0f},
                                           {1.0f, 1.0f, 0.75f},  {1.0f, 0.75f, 1.0f},  {0.75f, 1.0f, 1.0f}};
    // Only 6 draws in 100 pick one of the six tints; the other draws give a white star.
    const int tint = tintDraw % 100;
    const float* rgb = tint < 6 ? kTints[tint] : nullptr;
    // A draw of 0 gives full brightness, and a draw of 32767 gives 0.25.
    const float brightness = 1.0f - static_cast<float>(brightnessDraw) / 32767.0f * 0.75f;
    DWORD packed = 0;
    for (int c = 0; c < 3; ++c) {
        const float value = std::clamp((rgb ? rgb[c] : 1.0f) * brightness, 0.0f, 1.0f);
        // Red ends in bits 16–23, green in bits 8–15 and blue in bits 0–7, so alpha stays 0.
        // Example: tint 0 at brightness 1 packs 0x00FFBFBF.
        packed = packed << 8 | static_cast<DWORD>(value * 255.0f);
    }
    return packed;
}

bool CStarField::OnReset(IDirect3DDevice8* device, CEngine* engine) {
    // Any earlier buffer is released before it is rebuilt.
    OnEvict();
    std::vector<SStarVertex> stars(m_count);
    for (int i = 0; i < m_count; ++i) {
        const kivMath::Vector3D p = StarPosition(i);
        // The tint is drawn in its own statement so that it always comes before the brightness
        // draw; the evaluation order of arguments within one call is unspecified.
        const int tint = vyxPlatform::CRandom::Next();
        stars[i] = {p.x, p.y, p.z, StarColour(tint, vyxPlatform::CRandom::Next())};
    }
    m_buffer = CStripMesh::CreateVertexBuffer(device, engine, stars.data(),
                                              static_cast<UINT>(stars.size() * sizeof(SStarVertex)), D3DUSAGE_POINTS,
                                              kFVF);
    return m_buffer != nullptr;
}

int CStarField::Render(IDirect3DDevice8* device, CEngine* engine) {
    // Reflection and skip-normal passes draw no stars.
    if (!m_buffer || engine->IsReflectionPass() || engine->IsSkipNormalPass()) return 0;
    Matrix4D* world = engine->GetMatrix(CEngine::MATRIX_WORLD);
    Matrix4D* view = engine->GetMatrix(CEngine::MATRIX_VIEW);
    // Kept so that the camera's transforms can be restored for the objects drawn later.
    const Matrix4D savedWorld = *world, savedView = *view;
    // The stars stand at infinity: the camera turns among them but never comes nearer.
    *world = Matrix4D(1.0f);
    view->SetPosition(kivMath::Vector3D());
    engine->ApplyTransforms(device);

    vyxLib::SelectVertexColour(device);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Each star adds its colour scaled by one minus the alpha already in the frame, so the stars
    // fade out where the sky dome wrote a high alpha.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_INVDESTALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    // Depth testing is off so that nothing already drawn hides the stars by depth.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetStreamSource(0, m_buffer, sizeof(SStarVertex));
    device->SetVertexShader(kFVF);
    device->DrawPrimitive(D3DPT_POINTLIST, 0, static_cast<UINT>(m_count));
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);

    *world = savedWorld;
    *view = savedView;
    engine->ApplyTransforms(device);
    return 0;
}
