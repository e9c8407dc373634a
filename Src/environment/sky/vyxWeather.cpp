/*
 * Runs the weather's cloud layers, its light factor and its rain. OnReset builds one dome strip
 * mesh and loads the layer and rain textures, and m_restored gates both Update and Render until it
 * succeeds. SetWeather starts a transition that Update advances by frame time, blending the light
 * factor from the old kind's factor to the new one. Update also spawns, moves and removes rain
 * drops. Render cross-fades the old and new cloud layers on the shared mesh and hands the rain to
 * the engine's sorted triangles and streaks, restoring the states it changed.
 */
#include "environment/sky/vyxWeather.h"

#include <algorithm>
#include <cmath>

#include "content/textures/vyxTexture.h"
#include "engine/vyxConfigParsers.h"
#include "engine/vyxIntersectInfo.h"
#include "engine/vyxLevel.h"
#include "engine/vyxScene.h"
#include "engine/vyxStageStates.h"
#include "environment/sky/vyxDomeBuilder.h"
#include "environment/sky/vyxSkyDome.h"
#include "environment/water/vyxWater.h"
#include "math/vyxMathFunctions.h"
#include "platform/system/vyxRandom.h"

using kivMath::ColourByte;

namespace {

// The dome's segment count, passed as the first tessellation argument.
constexpr int kCloudSegments = 32;
// The cloud layers of the cloudy, overcast and stormy weathers, and the rain's pictures.
constexpr const char* kCloudLayerFolder = ".\\Textures\\Weather\\";
// Indexed by kind − 1, matching m_layers.
constexpr const char* kCloudLayerNames[3] = {"sky1", "sky2", "sky3"};
constexpr const char* kRainFolder = ".\\Textures\\sprite\\";
// How bright clouds and rain stay in a night without daylight.
constexpr float kNightClouds = 0.1f, kNightRain = 0.35f;

struct SCloudVertex {
    float x, y, z;
    float u, v;
};
static_assert(sizeof(SCloudVertex) == 20);

// The platform's next random number reduced modulo 256.
int RandomByte() { return vyxPlatform::CRandom::Next() % 256; }

// A texture factor: grey `shade` in the colour, `alpha` in the alpha.
D3DCOLOR GreyFactor(float shade, float alpha) {
    const DWORD s = ColourByte(shade);
    return ColourByte(alpha) << 24 | s << 16 | s << 8 | s;
}

// The clouds and the rain are lit by the day: at night they are dark, not the grey of their
// pictures. A weather without a sky has full daylight.
float Shade(CEngine* engine, float night) {
    // Example: with a night floor of 0.1 and a daylight of 0.5, the shade is 0.55.
    const float daylight = engine->IsSkyEnabled() ? engine->GetSkyDome()->GetDaylight() : 1.0f;
    return night + (1.0f - night) * daylight;
}

}  // namespace

CWeather::CWeather() = default;

CWeather::~CWeather() {
    m_drops.clear();
    m_clouds.Release();
}

// Clearing m_restored stops Update and makes Render return −1 until the next successful reset.
bool CWeather::OnEvict() {
    for (CTextureRef& layer : m_layers) {
        if (layer) layer->OnEvict();
        layer = nullptr;
    }
    m_clouds.Release();
    m_restored = false;
    return true;
}

bool CWeather::OnReset(IDirect3DDevice8* device, CEngine* engine) {
    // Releases the previous mesh and textures so that a reset starts empty.
    OnEvict();
    if (!device || !engine) return false;
    CDomeBuilder builder;
    builder.SetRadius(500.0f);
    builder.SetTessellation(kCloudSegments, 64, 0, 33);
    std::vector<Vector3D> positions = builder.BuildPositions();
    if (vyxLib::ParseBool(engine->GetConfig("WaterRefl"), false)) builder.LowerRim(positions, 50000.0f);
    const auto uvs = builder.BuildTexCoords(false);
    std::vector<SCloudVertex> vertices(positions.size());
    for (size_t i = 0; i < vertices.size(); ++i)
        vertices[i] = {positions[i].x, positions[i].y, positions[i].z, uvs[i].first, uvs[i].second};
    // If the mesh cannot be built, everything is released again and the weather stays unrestored.
    if (!m_clouds.Create(device, engine, vertices.data(), static_cast<UINT>(vertices.size()), sizeof(SCloudVertex),
                         kCloudFVF, builder.BuildStripIndices(1))) {
        OnEvict();
        return false;
    }
    // Missing pictures only leave their layer or the rain without a texture (warned about when drawn).
    for (const char* name : kCloudLayerNames) engine->LoadTexture(kCloudLayerFolder, name, 1, D3DFMT_UNKNOWN);
    for (const char* name : {"rain", "rainspark"}) engine->LoadTexture(kRainFolder, name, 1, D3DFMT_UNKNOWN);
    // The three slots hold cloudy, overcast and storm, in that order.
    for (int i = 0; i < 3; ++i) m_layers[i] = engine->FindTexture(kCloudLayerNames[i]);
    m_restored = true;
    return true;
}

bool CWeather::SetWeather(unsigned kind, float seconds) {
    // A running change, which has m_progress below 1, refuses any new one.
    if (kind >= KINDS || m_progress < 1.0f) return false;
    // Asking for the current kind succeeds without starting a transition.
    if (kind == m_kind) return true;
    m_previousKind = m_kind;
    m_kind = kind;
    // A length that is not a positive number would never end, and every later change would wait
    // for it: such a change happens at once.
    const bool immediate = !(seconds > 0.0f) || !std::isfinite(seconds);
    m_length = immediate ? 0.0f : seconds;
    m_elapsed = 0.0f;
    m_progress = immediate ? 1.0f : 0.0f;
    m_startFactor = m_kindFactors[m_previousKind];
    m_targetFactor = m_kindFactors[m_kind];
    return true;
}

void CWeather::SpawnDrop(CEngine* engine) {
    const float dz = static_cast<float>(RandomByte()) / 256.0f - 0.5f;
    const float dx = static_cast<float>(RandomByte()) / 256.0f - 0.5f;
    const Vector3D direction = Vector3D(dx, 0.0f, dz).GetNormalized();
    // Drops start within kHalfPeriod horizontally of the camera, 2500 units above it, and their
    // line is tested 5000 units down.
    const float distance = static_cast<float>(RandomByte()) / 256.0f * CRainDrop::kHalfPeriod;
    const Vector3D start = *engine->GetCameraPos() + direction * distance + Vector3D(0.0f, 2500.0f, 0.0f);
    const Vector3D below = start - Vector3D(0.0f, 5000.0f, 0.0f);
    // Drops that meet the ground fall on through it, out of sight; their splash stands on the surface.
    Vector3D end = below;
    CIntersectInfo hit;
    if (CLevel* level = engine->GetLevel(); level && level->IntersectStaticObjects(engine, hit, start, below))
        end = hit.point - Vector3D(0.0f, CRainDrop::kBelowGround, 0.0f);
    // Over the sea its surface is the ground, unless something stands above it.
    const CWater* water = engine->GetWater();
    if (water && water->IsRenderable() && !water->IsBelow()) {
        const float surface = water->GetHeight(start);
        const float stop = surface - CRainDrop::kBelowGround;
        // The water surface replaces the end point only when it lies below the start and above the
        // ground hit, so objects standing out of the water still catch the drop.
        if (surface < start.y && stop > end.y) end.y = stop;
    }
    // The life falls in [3, 6), the scroll rate in [1, 2) and the size in [400, 700).
    const float life = static_cast<float>(RandomByte()) * 3.0f / 256.0f + 3.0f;
    const float scrollRate = static_cast<float>(RandomByte()) / 256.0f + 1.0f;
    const float size = static_cast<float>(RandomByte()) * 300.0f / 256.0f + 400.0f;
    m_drops.push_back(std::make_unique<CRainDrop>(start, end, size, scrollRate, life));
}

bool CWeather::Update(CEngine* engine) {
    if (!IsRenderable() || !m_restored) return false;
    if (m_progress < 1.0f) {
        // The factor is blended at the progress from before this frame's advance, so it lags one
        // frame; the line below snaps it to the target at the end.
        m_lightFactor = m_startFactor + (m_targetFactor - m_startFactor) * m_progress;
        // m_length is positive here, because SetWeather sets progress to 1 whenever it sets a zero
        // length. Example: a length of 2 with 0.5-second frames gives progress 0, 0.25, 0.5 and so
        // on.
        m_progress = std::min(1.0f, m_elapsed / m_length);
        m_elapsed += engine->GetFrameTime();
    }
    if (m_progress >= 1.0f) m_lightFactor = m_targetFactor;

    // At most one new drop per frame; a maximum of 0 spawns none.
    if (static_cast<long long>(m_drops.size()) < m_maxDrops) SpawnDrop(engine);
    for (const auto& drop : m_drops) drop->Update(engine);
    // Drops are moved first and then removed once their life runs out.
    std::erase_if(m_drops, [](const std::unique_ptr<CRainDrop>& drop) { return drop->GetLife() <= 0.0f; });
    return true;
}

void CWeather::AddRain(CEngine* engine) {
    // Rain keeps a night floor of 0.35 and full alpha.
    const D3DCOLOR factor = GreyFactor(Shade(engine, kNightRain), 1.0f);
    CTexture* rain = engine->FindEngineTexture(kRainFolder, "rain");
    CTexture* spark = engine->FindEngineTexture(kRainFolder, "rainspark");
    // The request is capped at 1 << 24.
    engine->ReserveSortedTriangles(static_cast<int>(std::min<size_t>(m_drops.size() * 4, 1 << 24)));
    for (const auto& drop : m_drops) {
        const CRainDrop::SVertex* q = drop->GetVertices();
        // Each drop's quad becomes two triangles, from corners 0, 1, 2 and 3, 0, 2.
        static constexpr int kCorners[2][3] = {{0, 1, 2}, {3, 0, 2}};
        for (const auto& corners : kCorners) {
            CRainDrop::SVertex* out = engine->PrepareSortedTexturedTriangle(rain, 6, factor, false);
            // A null slot ends the whole call, so the remaining rain and all splashes are skipped.
            if (!out) return;
            for (int i = 0; i < 3; ++i) out[i] = q[corners[i]];
            engine->AddSortedTriangle();
        }
    }
    for (const auto& drop : m_drops) {
        Vector3D point;
        if (!drop->GetSplashPoint(point)) continue;
        const float length = static_cast<float>(RandomByte()) * 16.0f / 256.0f + 16.0f;
        const float width = static_cast<float>(RandomByte()) * 10.0f / 256.0f + 10.0f;
        // Raising the splash by half its width puts its lower edge on the splash point.
        point.y += width / 2.0f;
        engine->AddStreak(point, length, width, spark, 6, factor);
    }
}

int CWeather::DrawLayer(IDirect3DDevice8* device, CEngine* engine, unsigned kind, float fade, float shade) {
    // Fine weather has no layer to draw, and unknown kinds draw nothing.
    if (kind <= FINE || kind >= KINDS) return 0;
    CTexture* texture = m_layers[kind - 1];
    if (!texture) {
        engine->WarnMissingTexture(kCloudLayerFolder, kCloudLayerNames[kind - 1]);
        return 0;
    }
    texture->Bind(device, 0);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, GreyFactor(shade, fade));
    return m_clouds.Draw(device);
}

int CWeather::Render(IDirect3DDevice8* device, CEngine* engine) {
    // The specular pass, which the sun uses for its glitter, draws no weather.
    if (!IsRenderable() || engine->IsRenderReturnsZero()) return 0;
    if (!m_restored) return -1;
    const CWater* water = engine->GetWater();
    if (water && water->IsBelow()) return 0;

    // Reflection and skip-normal passes get no rain, and their clip planes are switched off for
    // the dome and restored at the end.
    const bool offscreen = engine->IsReflectionPass() || engine->IsSkipNormalPass();
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    DWORD fog = FALSE, clipPlanes = 0;
    device->GetRenderState(D3DRS_FOGENABLE, &fog);
    if (offscreen) {
        device->GetRenderState(D3DRS_CLIPPLANEENABLE, &clipPlanes);
        device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    }
    if (!offscreen && !m_drops.empty()) AddRain(engine);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    // The layers' alphas share 0.6: halfway through a change each gets 0.3, and at rest the
    // current layer has 0.6.
    const float current = m_progress * 0.6f, previous = (1.0f - m_progress) * 0.6f;

    // The cloud dome, flattened, turns slowly above the camera.
    Matrix4D placement = Matrix4D::Scaling(1.0f, 0.5f, 1.0f);
    placement.SetPosition(*engine->GetCameraPos());
    engine->SetMatrix(CEngine::MATRIX_WORLD, Matrix4D::RotationY(engine->GetTime() * 0.01f) * placement);
    engine->ApplyTransforms(device);

    vyxLib::SetColourStage(device, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
    vyxLib::SetAlphaStage(device, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MIPMAPLODBIAS, 0);
    vyxLib::DisableStage(device, 1);
    // The layer's fade and the picture's own cover decide how much sky shows through, so a change
    // of weather fades the clouds in and out.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Wrapping on every texture coordinate lets the dome's coordinates cross the seam of the
    // picture.
    device->SetRenderState(D3DRS_WRAP0, D3DWRAP_U | D3DWRAP_V | D3DWRAP_W);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);

    const float shade = Shade(engine, kNightClouds);
    int drawn = 0;
    // The previous layer appears only during a change and is drawn first, so the new layer blends
    // over it.
    if (m_progress < 1.0f) drawn += DrawLayer(device, engine, m_previousKind, previous, shade);
    drawn += DrawLayer(device, engine, m_kind, current, shade);

    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_WRAP0, 0);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    if (offscreen) device->SetRenderState(D3DRS_CLIPPLANEENABLE, clipPlanes);
    device->SetRenderState(D3DRS_FOGENABLE, fog);
    // The total primitives drawn by the layers; the rain is counted by the engine, not here.
    return drawn;
}
