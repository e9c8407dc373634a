/*
 * Draws the sun as a textured, additive quad that BuildQuad places relative to the camera along
 * the sun direction, which it reads from the sky dome each frame. The texture is looked up by name
 * at each reset and dropped at eviction. Render builds the quad, appends it to the engine's shared
 * dynamic buffer, then draws it once, or as ten stacked, scaled copies in the specular pass.
 */
#include "environment/sky/vyxSunBillboard.h"

#include <algorithm>

#include "content/textures/vyxTexture.h"
#include "engine/vyxScene.h"
#include "engine/vyxStageStates.h"
#include "environment/sky/vyxSkyDome.h"
#include "math/vyxMathFunctions.h"

using kivMath::ColourByte;

// The texture's own eviction runs before the reference is dropped.
bool CSunBillboard::OnEvict() {
    if (m_texture) m_texture->OnEvict();
    m_texture = nullptr;
    return true;
}

bool CSunBillboard::OnReset(IDirect3DDevice8* device, CEngine* engine) {
    // The lookup may find nothing; Render then warns and draws untextured.
    m_texture = engine->FindTexture("Sun");
    if (m_texture) m_texture->Create(device);
    return true;
}

void CSunBillboard::BuildQuad(const kivMath::Vector3D& sunDirection, float size, unsigned colour, SVertex* out) {
    const kivMath::Vector3D d = sunDirection.GetNormalized();
    const kivMath::Vector3D q = d * 500.0f;
    // e1 and e2 are two axes across the view toward the sun, so the corners at ±size along each
    // give a square of side 2·size facing the viewer.
    const kivMath::Vector3D e1 = (-d).GetPerpendicular();
    const kivMath::Vector3D e2 = kivMath::Cross(-d, e1);
    const kivMath::Vector3D corners[4] = {q + (e2 - e1) * size, q + (-e1 - e2) * size, q + (e1 + e2) * size,
                                          q + (e1 - e2) * size};
    // The texture coordinates follow the same strip order as the corners.
    const float uv[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
    for (int i = 0; i < 4; ++i) out[i] = {corners[i].x, corners[i].y, corners[i].z, colour, uv[i][0], uv[i][1]};
}

int CSunBillboard::Render(IDirect3DDevice8* device, CEngine* engine) {
    CDynamicVB<24>* buffer = engine->DynamicVBs().PositionDiffuseTex();
    if (!buffer) return 0;
    Vector3D direction;
    kivMath::Vector4D colour;
    m_sky->GetSunDirection(direction);
    m_sky->GetSunColor(colour);
    // Each channel of the sun colour is doubled before conversion and packed with alpha in the top
    // byte, then red, green and blue.
    const D3DCOLOR packed = ColourByte(2.0f * colour.w) << 24 | ColourByte(2.0f * colour.x) << 16 |
                            ColourByte(2.0f * colour.y) << 8 | ColourByte(2.0f * colour.z);
    const bool water = engine->IsBelowWater();
    // The skip-normal pass above water draws the sun 1.8 times larger.
    const float size = engine->IsSkipNormalPass() && !water ? m_size * 1.8f : m_size;
    SVertex quad[4];
    BuildQuad(direction, size, packed, quad);

    const Vector3D camera = *engine->GetCameraPos();
    // The quad's corners are relative to the camera, so the world matrix moves them there and the
    // sun never gets closer.
    engine->SetMatrix(CEngine::MATRIX_WORLD, Matrix4D::Translation(camera));
    engine->ApplyTransforms(device);
    if (m_texture) {
        m_texture->Bind(device, 0);
    } else {
        // Without its picture the sun is a plain square.
        engine->WarnMissingTexture(".\\Textures\\", "Sun");
        device->SetTexture(0, nullptr);
    }
    vyxLib::ModulateTexture(device, 0);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MIPMAPLODBIAS, 0);
    vyxLib::DisableStage(device, 1);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Additive blending weighted by alpha: dark or transparent parts of the picture leave the sky
    // unchanged.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);

    std::uint32_t first = 0;
    // If the shared buffer has no room, nothing is drawn, but the render states below are still
    // put back.
    if (buffer->Append(quad, 4, &first)) {
        device->SetVertexShader(*buffer->GetFVF());
        device->SetStreamSource(0, buffer->GetBuffer(), sizeof(SVertex));
        if (engine->IsRenderReturnsZero()) {
            // The water's specular pass: a column of widening copies that its surface smears into
            // the sun's glitter.
            device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
            for (int i = -5; i <= 4; ++i) {
                // Across i = −5..4 the horizontal scale runs from 0.25 to 1.15, and each copy sits
                // (i + 1)·size above the camera, from −4·size up to 5·size.
                const float w = (0.2f * static_cast<float>(i) + 1.5f) / 2.0f;
                Matrix4D world = Matrix4D::Scaling(w, 1.0f, w);
                world.SetPosition(camera + Vector3D(0.0f, static_cast<float>(i + 1) * size, 0.0f));
                engine->SetMatrix(CEngine::MATRIX_WORLD, world);
                engine->ApplyTransforms(device);
                device->DrawPrimitive(D3DPT_TRIANGLESTRIP, first, 2);
            }
        } else {
            device->DrawPrimitive(D3DPT_TRIANGLESTRIP, first, 2);
        }
    }
    // Depth and blending are put back after either path.
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    return 0;
}
