/*
 * Draws the frame's post effects with Direct3D 8. Create makes a render-target texture at least
 * the viewport's size, a render-to-surface object over it and a clip-space quad, and
 * BeginScene/EndScene send the scene into that texture. RenderBloom draws the scene texture nine
 * times into the engine's temporary texture: once plainly, then eight times offset on a ring.
 * PrepareComposite sets the states every composite shares, and DrawComposite draws the scene, the
 * capture quad or the TV bands onto the back buffer, with the alpha in the texture factor, and
 * then the glow over it. The TV band offsets and their timer are static, so every instance shares
 * them.
 */
#include "engine/vyxPostEffects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/vyxConfigParsers.h"
#include "engine/vyxReleaseInterface.h"
#include "engine/vyxScene.h"
#include "platform/gfx/vyxD3DX8.h"
#include "platform/system/vyxRandom.h"

namespace {

// A clip-space position and one pair of texture coordinates, matching kClipFVF; both the scene
// quad and the engine's quad are read with this stride.
struct SClipVertex {
    float x, y, z, u, v;
};
constexpr DWORD kClipFVF = D3DFVF_XYZ | D3DFVF_TEX1;

// A pre-transformed screen position with rhw, a diffuse colour and one coordinate pair, matching
// kScreenFVF; the capture quad and the TV bands are drawn from user memory in this layout.
struct SScreenVertex {
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;
};
constexpr DWORD kScreenFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The clip-space quads are drawn with all three transforms at identity, so their positions arrive
// as clip coordinates.
void SetIdentityTransforms(IDirect3DDevice8* device) {
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &identity);
}

// Coordinates scaled by (su, sv), then moved by (u, v).
void SetTextureTransform(IDirect3DDevice8* device, float su, float sv, float u, float v) {
    D3DXMATRIX transform;
    D3DXMatrixIdentity(&transform);
    transform._11 = su;
    transform._22 = sv;
    // Two-element coordinates take their translation from the third row.
    transform._31 = u;
    transform._32 = v;
    device->SetTransform(D3DTS_TEXTURE0, &transform);
}

void DisableStage1(IDirect3DDevice8* device) {
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// The alpha goes in the top byte, clamped to 0..255, over white: 128 gives 0x80FFFFFF, and 300
// gives 0xFFFFFFFF.
DWORD AlphaColour(int alpha) { return static_cast<DWORD>(std::clamp(alpha, 0, 255)) << 24 | 0xFFFFFF; }

}  // namespace

bool CPostEffects::Create(IDirect3DDevice8* device, const D3DVIEWPORT8& viewport, D3DFORMAT depthFormat) {
    // While the texture exists, a second Create does nothing and returns true, so the objects keep
    // the size of the first viewport until Release.
    if (Exists()) return true;
    if (!device) return false;
    UINT width = viewport.Width, height = viewport.Height, levels = 1;
    D3DFORMAT format = D3DFMT_A8R8G8B8;
    DWORD usage = D3DUSAGE_RENDERTARGET;
    // D3DXCheckTextureRequirements rounds the size and format to what the device can make, for
    // example a 640 x 480 request up to 1024 x 512 on a device that needs sides that are powers of
    // two. When a render-target texture is refused, the request is made again with no usage, and
    // CreateTexture then decides.
    if (FAILED(D3DXCheckTextureRequirements(device, &width, &height, &levels, usage, &format, D3DPOOL_DEFAULT))) {
        width = viewport.Width, height = viewport.Height, levels = 1;
        format = D3DFMT_A8R8G8B8;
        usage = 0;
        D3DXCheckTextureRequirements(device, &width, &height, &levels, usage, &format, D3DPOOL_DEFAULT);
    }
    if (FAILED(device->CreateTexture(width, height, 1, usage, format, D3DPOOL_DEFAULT, &m_sceneTexture))) {
        m_sceneTexture = nullptr;
        return false;
    }
    // The picture fills only the top-left, viewport-sized corner, so a texture smaller than the
    // viewport in either side is refused and everything is released.
    D3DSURFACE_DESC desc{};
    if (FAILED(m_sceneTexture->GetLevelDesc(0, &desc)) || desc.Width < viewport.Width ||
        desc.Height < viewport.Height) {
        Release();
        return false;
    }
    m_textureWidth = desc.Width;
    m_textureHeight = desc.Height;
    m_width = viewport.Width;
    m_height = viewport.Height;
    // Without its render-to-surface object or its quad the texture is of no use: all or nothing.
    if (FAILED(D3DXCreateRenderToSurface(device, desc.Width, desc.Height, desc.Format, TRUE, depthFormat, &m_rts))) {
        m_rts = nullptr;
        Release();
        return false;
    }
    if (FAILED(device->CreateVertexBuffer(4 * sizeof(SClipVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kClipFVF,
                                          D3DPOOL_DEFAULT, &m_sceneQuad))) {
        m_sceneQuad = nullptr;
        Release();
        return false;
    }
    const float w = static_cast<float>(m_width), h = static_cast<float>(m_height);
    const float tw = static_cast<float>(m_textureWidth), th = static_cast<float>(m_textureHeight);
    // The quad reaches one pixel (2/w in clip units) past the left and top edges, and its
    // coordinates span w+1 texels, so each pixel maps to one texel; the half-texel shift lines
    // texel centres up with pixel centres. With w = 640 and tw = 1024: left = -1.003125, u0 =
    // -0.00048828 and u1 = 641/1024 - 0.00048828 = 0.62548828.
    const float left = -1.0f - 2.0f / w, top = 1.0f + 2.0f / h;
    const float u0 = -0.5f / tw, u1 = (w + 1.0f) / tw - 0.5f / tw;
    const float v0 = -0.5f / th, v1 = (h + 1.0f) / th - 0.5f / th;
    // Strip order is bottom-left, top-left, bottom-right, top-right; v1 belongs to the bottom
    // because clip-space y points up and texture v points down.
    const SClipVertex quad[4] = {
        {left, -1.0f, 0.5f, u0, v1},
        {left, top, 0.5f, u0, v0},
        {1.0f, -1.0f, 0.5f, u1, v1},
        {1.0f, top, 0.5f, u1, v0},
    };
    BYTE* data = nullptr;
    // A failed lock also releases everything made so far, which keeps Create all or nothing.
    if (FAILED(m_sceneQuad->Lock(0, sizeof quad, &data, 0)) || !data) {
        Release();
        return false;
    }
    std::copy_n(reinterpret_cast<const BYTE*>(quad), sizeof quad, data);
    m_sceneQuad->Unlock();
    return true;
}

// Releases in the reverse order of creation and zeroes the sizes. ReleaseInterface leaves each
// field null, so a second call, such as the destructor's after a failed Create, finds nothing to
// release.
void CPostEffects::Release() {
    vyxLib::ReleaseInterface(m_sceneQuad);
    vyxLib::ReleaseInterface(m_rts);
    vyxLib::ReleaseInterface(m_sceneTexture);
    m_textureWidth = m_textureHeight = m_width = m_height = 0;
}

HRESULT CPostEffects::BeginScene(const D3DVIEWPORT8& viewport) {
    // Fails with D3DERR_INVALIDCALL until Create has succeeded; the frame then draws straight to
    // the back buffer.
    if (!m_rts || !m_sceneTexture) return D3DERR_INVALIDCALL;
    IDirect3DSurface8* surface = nullptr;
    HRESULT hr = m_sceneTexture->GetSurfaceLevel(0, &surface);
    if (FAILED(hr)) return hr;
    hr = m_rts->BeginScene(surface, &viewport);
    // GetSurfaceLevel added a reference that belongs to this function, so it is dropped whatever
    // BeginScene returned.
    surface->Release();
    return hr;
}

void CPostEffects::EndScene() {
    if (m_rts) m_rts->EndScene();
}

int CPostEffects::RenderBloom(IDirect3DDevice8* device, CEngine& engine) {
    // Needs the engine's depthless render-to-surface object, its temporary texture, its quad and
    // the scene texture; without any of them no glow is drawn and 0 is returned.
    ID3DXRenderToSurface* rts = engine.GetTempRSNoDepth();
    IDirect3DTexture8* target = engine.GetTempTexture();
    IDirect3DVertexBuffer8* quad = engine.GetQuad();
    if (!rts || !target || !quad || !m_sceneTexture) return 0;
    IDirect3DSurface8* surface = nullptr;
    if (FAILED(target->GetSurfaceLevel(0, &surface))) return 0;
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    // The viewport covers the whole temporary texture, whatever size that texture was made with.
    const D3DVIEWPORT8 viewport{0, 0, desc.Width, desc.Height, 0.0f, 1.0f};
    const HRESULT begun = rts->BeginScene(surface, &viewport);
    surface->Release();
    if (FAILED(begun)) return 0;

    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    SetIdentityTransforms(device);
    device->SetTextureStageState(0, D3DTSS_MIPMAPLODBIAS, FloatToDWORD(0.0f));
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    // Clamped addressing keeps the offset samples near an edge from wrapping over to the opposite
    // edge.
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    // COUNT2 makes the stage apply the texture transform that SetTextureTransform sets to
    // two-element coordinates.
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    DisableStage1(device);
    device->SetTexture(0, m_sceneTexture);
    device->SetVertexShader(kClipFVF);
    device->SetStreamSource(0, quad, sizeof(SClipVertex));

    // Half a texel of the target, added to both coordinates; with a 256-wide target it is 0.5/256
    // = 0.00195.
    const float base = 0.5f / static_cast<float>(desc.Width);
    // The quad's coordinates span the whole scene texture; the picture fills only its top left
    // W x H (the texture's sides are powers of two).
    const float su = static_cast<float>(m_width) / static_cast<float>(m_textureWidth);
    const float sv = static_cast<float>(m_height) / static_cast<float>(m_textureHeight);
    int drawn = 0;
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // The first pass is unblended and lays the scene down, scaled into the target. For example, a
    // 640 x 480 picture in a 1024 x 512 texture gives su = 0.625 and sv = 0.9375.
    SetTextureTransform(device, su, sv, base, base);
    if (SUCCEEDED(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2))) drawn += 2;
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Alpha 0x1F, 31 of 255 or about 12%, over white: each ring pass blends in about an eighth of
    // its sample.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x1FFFFFFF);
    // Eight samples at 45-degree steps on a circle of radius 0.0025 in texture units. For k = 2, a
    // = pi/2, so the offset is (+0.0025, 0).
    for (int k = 0; k < 8; ++k) {
        const float a = static_cast<float>(k) * std::numbers::pi_v<float> / 4.0f;
        SetTextureTransform(device, su, sv, base + 0.0025f * std::sin(a), base + 0.0025f * std::cos(a));
        if (SUCCEEDED(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2))) drawn += 2;
    }
    // Before the pass ends, addressing, the texture transform, blending and the depth test are put
    // back to the values SetDefaultRenderStates sets.
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    rts->EndScene();
    // Two triangles for each draw that succeeded, so at most 18.
    return drawn;
}

// Composites draw onto the back buffer with no depth test or depth write, blended by source alpha,
// through the identity transforms that the clip-space quads need.
void CPostEffects::PrepareComposite(IDirect3DDevice8* device) {
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_MIPMAPLODBIAS, FloatToDWORD(0.0f));
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    DisableStage1(device);
    SetIdentityTransforms(device);
}

// Full opacity replaces the picture underneath outright. Otherwise blurAlpha is scaled to 0..255:
// 0.5 gives int(127.5) = 127, and 1.5 clamps to 255.
int CPostEffects::CompositeAlpha(bool firstComposite, const SSettings& settings) {
    if (firstComposite || settings.tv > 0.0f) return 255;
    return std::clamp(static_cast<int>(settings.blurAlpha * 255.0f), 0, 255);
}

int CPostEffects::DrawComposite(IDirect3DDevice8* device, CEngine& engine, EPicture picture, float alpha,
                                const SSettings& settings) {
    // Set for every composite: the bloom overlay of the one before leaves its own texture and ops.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    device->SetTexture(0, m_sceneTexture);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Colour comes from the texture alone, under SELECTARG1, and alpha from this factor's top
    // byte.
    const DWORD colour = AlphaColour(static_cast<int>(alpha));
    device->SetRenderState(D3DRS_TEXTUREFACTOR, colour);

    int drawn = 0;
    switch (picture) {
        case PICTURE_CAPTURE: drawn += DrawCaptureQuad(device, engine, colour); break;
        case PICTURE_TV:
            // The bands step here, once for each TV composite drawn.
            StepTV(engine.GetFrameTime(), settings.tv);
            drawn += DrawTVBands(device, colour);
            break;
        case PICTURE_SCENE: drawn += DrawScene(device); break;
    }
    // Draws the glow that RenderBloom left in the engine's temporary texture.
    if (settings.bloom > 0.0f) drawn += DrawBloomOverlay(device, engine, settings.bloom);
    return drawn;
}

int CPostEffects::DrawScene(IDirect3DDevice8* device) {
    // Draws the quad that Create filled; without that quad, 0 triangles.
    if (!m_sceneQuad) return 0;
    device->SetVertexShader(kClipFVF);
    device->SetStreamSource(0, m_sceneQuad, sizeof(SClipVertex));
    return SUCCEEDED(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2)) ? 2 : 0;
}

int CPostEffects::DrawCaptureQuad(IDirect3DDevice8* device, CEngine& engine, DWORD diffuse) {
    // The capture quad takes its screen size from the config, 320 x 200 by default. The
    // coordinates are inset by one texel on each side: with m_width = 640 and tw = 1024, u0 =
    // 0.000977 and u1 = 0.625 - 0.000977 = 0.624023.
    const float vw = static_cast<float>(vyxLib::ParseInt(engine.GetConfig("VideoWidth"), 320));
    const float vh = static_cast<float>(vyxLib::ParseInt(engine.GetConfig("VideoHeight"), 200));
    const float tw = static_cast<float>(m_textureWidth), th = static_cast<float>(m_textureHeight);
    const float u0 = 1.0f / tw, v0 = 1.0f / th;
    const float u1 = static_cast<float>(m_width) / tw - u0, v1 = static_cast<float>(m_height) / th - v0;
    const SScreenVertex quad[4] = {
        {0.0f, 0.0f, 0.5f, 1.0f, diffuse, u0, v0},
        {vw, 0.0f, 0.5f, 1.0f, diffuse, u1, v0},
        {vw, vh, 0.5f, 1.0f, diffuse, u1, v1},
        {0.0f, vh, 0.5f, 1.0f, diffuse, u0, v1},
    };
    // The triangles 0-1-2 and 0-2-3 over the corners, in the order top-left, top-right,
    // bottom-right, bottom-left.
    static constexpr WORD kIndices[6] = {0, 1, 2, 0, 2, 3};
    device->SetVertexShader(kScreenFVF);
    return SUCCEEDED(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, kIndices, D3DFMT_INDEX16, quad,
                                                    sizeof(SScreenVertex)))
               ? 2
               : 0;
}

void CPostEffects::StepTV(float frameTime, float tv) {
    s_tvTimer -= frameTime;
    if (s_tvTimer >= 0.0f) return;
    for (float& offset : s_bandOffsets) {
        const int r = vyxPlatform::CRandom::Next() % 255;
        offset = (static_cast<float>(r) / 255.0f - 0.5f) * tv * 3.0f;
    }
    s_tvTimer = static_cast<float>(vyxPlatform::CRandom::Next() % 255) / 255.0f * 0.3f + 0.1f;
}

int CPostEffects::DrawTVBands(IDirect3DDevice8* device, DWORD diffuse) {
    // Six to eight bands each time (6 + 0..2), each a strip of height h / bands shifted sideways
    // by its own offset: with h = 480 and 8 bands, each strip is 60 pixels tall.
    const int bands = 6 + vyxPlatform::CRandom::Next() % 3;
    const float w = static_cast<float>(m_width), h = static_cast<float>(m_height);
    const float tw = static_cast<float>(m_textureWidth), th = static_cast<float>(m_textureHeight);
    const float step = h / static_cast<float>(bands);
    device->SetVertexShader(kScreenFVF);
    int drawn = 0;
    for (int i = 0; i < bands; ++i) {
        const float y0 = step * static_cast<float>(i), y1 = step * static_cast<float>(i + 1);
        const float x0 = s_bandOffsets[i], x1 = s_bandOffsets[i] + w;
        // v is the band's own rows divided by the texture height, and u runs from 0 to w/tw, so
        // each strip shows the same rows of the picture, only moved sideways.
        const SScreenVertex strip[4] = {
            {x0, y0, 0.5f, 1.0f, diffuse, 0.0f, y0 / th},
            {x1, y0, 0.5f, 1.0f, diffuse, w / tw, y0 / th},
            {x0, y1, 0.5f, 1.0f, diffuse, 0.0f, y1 / th},
            {x1, y1, 0.5f, 1.0f, diffuse, w / tw, y1 / th},
        };
        if (SUCCEEDED(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(SScreenVertex)))) drawn += 2;
    }
    return drawn;
}

// Needs the engine's quad and temporary texture. The glow is stretched over the frame at alpha
// bloom * 255: a bloom of 0.3 gives 76.
int CPostEffects::DrawBloomOverlay(IDirect3DDevice8* device, CEngine& engine, float bloom) {
    IDirect3DVertexBuffer8* quad = engine.GetQuad();
    IDirect3DTexture8* glow = engine.GetTempTexture();
    if (!quad || !glow) return 0;
    device->SetTexture(0, glow);
    // Stretched over the frame, the glow's edge texels would blend with the opposite edge's.
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, AlphaColour(static_cast<int>(bloom * 255.0f)));
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetVertexShader(kClipFVF);
    device->SetStreamSource(0, quad, sizeof(SClipVertex));
    const int drawn = SUCCEEDED(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2)) ? 2 : 0;
    // Only the addressing is put back to wrap here.
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    return drawn;
}
