/*
 * Keeps the sky's time of day, lights the scene from it and draws the sky around the camera.
 * ComputeSunPositions finds the sun at the current hour and one TimeSpeed later, and Update places
 * the sun between them by m_t. Update then builds light 0 from the sun's colour plus a cold share
 * from each planet above the horizon. OnReset must run first, because Update and Render return at
 * once until m_restored is set. Render recolours the dome's vertex buffer whenever the hour has
 * changed, passes the light through the level's Lua filter, then draws the dome, stars, planets
 * and sun sprite, or only a halo when under water.
 */
#include "environment/sky/vyxSkyDome.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <string>

#include "content/textures/vyxTexture.h"
#include "engine/vyxConfigParsers.h"
#include "engine/vyxD3DMatrix.h"
#include "engine/vyxLevel.h"
#include "engine/vyxLog.h"
#include "engine/vyxReleaseInterface.h"
#include "engine/vyxScene.h"
#include "engine/vyxStageStates.h"
#include "environment/sky/vyxDaylight.h"
#include "environment/sky/vyxDomeBuilder.h"
#include "environment/sky/vyxDomeColours.h"
#include "environment/sky/vyxPlanetMesh.h"
#include "environment/sky/vyxStarField.h"
#include "environment/sky/vyxSunBillboard.h"
#include "environment/sky/vyxWeather.h"
#include "environment/water/vyxWater.h"
#include "files/vyxEntryBytes.h"
#include "files/vyxVirtualFile.h"
#include "math/vyxMathFunctions.h"
#include "platform/system/vyxRandom.h"
#include "script/host/vyxScriptHost.h"

extern "C" {
#include <lua.h>
}

using kivMath::ColourByte;

namespace {

// Segments around each ring of the dome, passed to the builder as its first tessellation count.
constexpr int kDomeSegments = 64;

// Matches kDomeFVF, position then diffuse colour, in 16 bytes, so Recolour can treat the locked
// vertex buffer as an array of these.
struct SDomeVertex {
    float x, y, z;
    D3DCOLOR colour;
};
static_assert(sizeof(SDomeVertex) == 16);

// An angle of any size as x / 2pi minus its floor, times 2pi: [0, 2pi).
float ReduceRadians(float angle) {
    constexpr float turn = 2.0f * std::numbers::pi_v<float>;
    // Works for negative angles too: -1 gives -1/2pi = -0.159, whose floor is -1, so 0.841 times
    // 2pi, about 5.283.
    return (angle / turn - std::floor(angle / turn)) * turn;
}

// fmod keeps the sign of its input, so -90 becomes -90 and then 270, while 720 becomes 0.
float ReduceDegrees(float degrees) {
    const float r = std::fmod(degrees, 360.0f);
    return r < 0.0f ? r + 360.0f : r;
}

}  // namespace

// The sun light starts pointing straight up and the planet light straight down; Update rewrites
// both directions every frame. The tiny emissive keeps a planet's unlit side from being fully
// black.
CSkyDome::CSkyDome()
    : m_stars(std::make_unique<CStarField>()),
      m_sun(std::make_unique<CSunBillboard>(this)),
      m_planetMesh(std::make_unique<CPlanetMesh>()) {
    m_sunLight.Type = D3DLIGHT_DIRECTIONAL;
    m_sunLight.Direction = {0.0f, 1.0f, 0.0f};
    m_sunLight.Range = std::sqrt(FLT_MAX);
    m_sunLight.Falloff = 1.0f;
    m_planetMaterial.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    m_planetLight = m_sunLight;
    m_planetLight.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    m_planetLight.Direction = {0.0f, -1.0f, 0.0f};
    m_planetMaterial.Emissive = {0.01f, 0.01f, 0.01f, 0.01f};
}

CSkyDome::~CSkyDome() { ReleaseDeviceObjects(); }

// Frees only device resources; the planet list and the cached angles survive, and OnEvict is what
// also drops the planets.
void CSkyDome::ReleaseDeviceObjects() {
    m_dome.Release();
    vyxLib::ReleaseInterface(m_terminator);
    if (m_stars) m_stars->OnEvict();
    if (m_sun) m_sun->OnEvict();
    if (m_planetMesh) m_planetMesh->Release();
}

// Always succeeds. Clearing m_restored makes Update and Render do nothing until OnReset succeeds
// again, and planets must be added again after every reset.
bool CSkyDome::OnEvict() {
    ReleaseDeviceObjects();
    m_restored = false;
    m_planets.clear();
    return true;
}

// Evicts first, so a repeated reset does not keep old buffers. A missing TimeSpeed setting gives
// 0, which makes the start and end sun positions equal.
bool CSkyDome::OnReset(IDirect3DDevice8* device, CEngine* engine) {
    if (!OnEvict() || !device || !engine) return false;
    m_timeSpeed = vyxLib::ParseFloat(engine->GetConfig("TimeSpeed"), 0.0f);
    m_haloTried = false;

    // The planets' day/night mask; the sky goes on without it.
    vyxLib::EntryBytes bytes;
    // A missing file or failed load leaves m_terminator null; the sky still builds, and
    // RenderPlanets warns about the texture.
    if (CVirtualFile::ReadWhole(".\\textures\\planets\\term.dds", bytes) && !bytes.empty()) {
        // In compatibility mode the texture goes in the managed pool, which Direct3D restores by
        // itself after a device reset.
        const D3DPOOL pool = engine->IsCompatibilityMode() ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT;
        if (FAILED(D3DXCreateTextureFromFileInMemoryEx(device, bytes.data(), static_cast<UINT>(bytes.size()),
                                                       D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN, pool,
                                                       D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                                       &m_terminator)))
            m_terminator = nullptr;
    }

    // From the zenith to just below the horizon: rings 0 to 33 of 64.
    CDomeBuilder builder;
    builder.SetRadius(500.0f);
    builder.SetTessellation(kDomeSegments, 64, 0, 33);
    // The angles come from the builder's directions, not from the positions, so a rim lowered
    // below for water reflection still takes the colour of its true direction. They are computed
    // once here and reused by every recolour.
    const std::vector<Vector3D> directions = builder.BuildDirections();
    m_angles.resize(directions.size());
    for (size_t i = 0; i < directions.size(); ++i)
        CSkyColorModel::DirectionToAngles(directions[i], m_angles[i].first, m_angles[i].second);
    std::vector<Vector3D> positions = builder.BuildPositions();
    // With the water's full reflection the rim reaches far down, so no gap shows under the horizon.
    if (vyxLib::ParseBool(engine->GetConfig("WaterRefl"), false)) builder.LowerRim(positions, 50000.0f);
    std::vector<SDomeVertex> vertices(positions.size());
    // Colour 0 leaves the new buffer black until Recolour fills it, which is why the dome colours
    // are forgotten at the end of the reset.
    for (size_t i = 0; i < positions.size(); ++i) vertices[i] = {positions[i].x, positions[i].y, positions[i].z, 0};
    // On failure OnEvict frees whatever was made, and m_restored stays false.
    if (!m_dome.Create(device, engine, vertices.data(), static_cast<UINT>(vertices.size()), sizeof(SDomeVertex),
                       kDomeFVF, builder.BuildStripIndices(1))) {
        OnEvict();
        return false;
    }

    m_stars->OnReset(device, engine);
    m_sun->OnReset(device, engine);
    m_planetMesh->Create(device);

    // Turbidity must be set before the location and time, because the model builds its sun colour
    // table from it.
    m_model.SetTurbidity(kTurbidity);
    m_model.SetLocationTime(kLatitude, kLongitude, kMeridian, kJulianDay, m_time);
    device->SetLight(0, &m_sunLight);

    m_restored = true;
    SetTime(m_time);
    // No wrapped hour equals -1, so the first Render after a reset always recolours.
    m_colouredTime = -1.0f;
    m_domeColours.Forget();   // the new buffer is black
    return true;
}

void CSkyDome::SetTime(float hours) { m_time = vyxLib::WrapHours(hours); }

void CSkyDome::SetSunSize(float size) {
    if (m_sun) m_sun->SetSize(size);
}

float CSkyDome::GetSunSize() const { return m_sun ? m_sun->GetSize() : 0.0f; }

// The end position is one TimeSpeed later: at 6.0 hours with 1/60 it is 6.0167, one minute on. m_t
// goes back to 0, so Update holds the start position until Recolour sets it to 1. These two are
// the only values m_t takes here.
void CSkyDome::ComputeSunPositions() {
    m_t = 0.0f;
    vyxLib::ComputeSunPosition(kLatitude, kLongitude, kMeridian, kJulianDay, m_time, m_startPhi, m_startTheta);
    vyxLib::ComputeSunPosition(kLatitude, kLongitude, kMeridian, kJulianDay, m_time + m_timeSpeed, m_endPhi,
                               m_endTheta);
    m_phi = m_startPhi;
    m_theta = m_startTheta;
    m_model.SetTurbidity(kTurbidity);
    m_model.SetLocationTime(kLatitude, kLongitude, kMeridian, kJulianDay, m_time);
}

// Always returns 0 and leaves the dome's colours alone: Render recolours them once the time it
// sees has changed.
int CSkyDome::UpdateSunPosition(CEngine*) {
    // The dome's colours are left to the next render: they follow the time whoever asked first.
    ComputeSunPositions();
    return 0;
}

Vector3D& CSkyDome::GetSunDirection(Vector3D& out) const {
    out = vyxLib::SunDirectionFromAngles(m_phi, m_theta);
    return out;
}

kivMath::Vector4D& CSkyDome::GetSunColor(kivMath::Vector4D& out) const {
    out = m_model.GetSunColor(m_theta);
    return out;
}

// light points away from the sun. With the sun at the zenith light.y is -1, so k is 0 and planets
// add nothing at noon. For a planet at 30 degrees elevation lp.y is -0.5; with k = 0.9, s is 0.45,
// which adds 0.09 to red and green and 0.1575 to blue. Each planet also pulls the light direction
// toward itself with weight k squared, here 0.81.
bool CSkyDome::Update(CEngine* engine) {
    if (!m_restored) return false;
    m_phi = m_startPhi + (m_endPhi - m_startPhi) * m_t;
    m_theta = m_startTheta + (m_endTheta - m_startTheta) * m_t;

    const float dt = engine->GetFrameTime();
    for (CPlanet& planet : m_planets) {
        planet.orbitPhase = ReduceRadians(planet.orbitPhase + dt * planet.orbitRate);
        planet.spinPhase = ReduceRadians(planet.spinPhase + dt * planet.spinRate);
    }

    kivMath::Vector4D c;
    // Negative components are clipped to 0 first, so the planets' share is added to a non-negative
    // colour.
    c = vyxLib::ClipMinF(GetSunColor(c), 0.0f);
    Vector3D light;
    light = -GetSunDirection(light);
    // A planet above the horizon adds a cold light from its side of the sky.
    const Vector3D camera = *engine->GetCameraPos();
    for (const CPlanet& planet : m_planets) {
        const Vector3D toPlanet = (camera + planet.GetDirection() * kPlanetDistance).GetNormalized();
        const Vector3D lp = -toPlanet;
        const float k = 1.0f + light.y;
        if (lp.y >= 0.0f) continue;
        const float s = -k * lp.y;
        c.x = std::min(c.x + 0.2f * s, 1.0f);
        c.y = std::min(c.y + 0.2f * s, 1.0f);
        c.z = std::min(c.z + 0.35f * s, 1.0f);
        c.w = std::min(c.w, 1.0f);
        light += lp * (k * k);
    }
    light.Normalize();

    // Toward the sun without the floor that keeps the scene's sun above the horizon.
    const Vector3D toSun(std::sin(m_theta) * std::cos(m_phi), std::cos(m_theta), std::sin(m_theta) * std::sin(m_phi));
    m_planetLight.Direction = {-toSun.x, -toSun.y, -toSun.z};

    const CWeather* weather = engine->GetWeather();
    // Without weather the factor is 1. It scales the diffuse, specular and ambient parts alike,
    // and the ambient is a grey at 0.75 of the sun's brightness.
    const float f = weather ? weather->GetLightFactor() : 1.0f;
    m_sunLight.Direction = {light.x, light.y, light.z};
    m_sunLight.Diffuse = {c.x * f, c.y * f, c.z * f, c.w * f};
    m_sunLight.Specular = m_sunLight.Diffuse;
    const float ambient = 0.75f * c.w * f;
    m_sunLight.Ambient = {ambient, ambient, ambient, ambient};
    return true;
}

// A null name or any non-finite number refuses the planet, and the list is left unchanged. The
// texture is named Planets\<name> and is loaded only when an engine is given.
bool CSkyDome::AddPlanet(CEngine* engine, const char* name, float size, float spinRateDegrees,
                         float orbitAngleDegrees, float orbitRate, const Vector3D& axis) {
    const float numbers[] = {size, spinRateDegrees, orbitAngleDegrees, orbitRate, axis.x, axis.y, axis.z};
    if (!name || !std::all_of(std::begin(numbers), std::end(numbers), [](float v) { return std::isfinite(v); })) {
        vyxLib::LogPrint("SkyDome: planet [%s] refused, its numbers must be finite", name ? name : "");
        return false;
    }
    CPlanet planet;
    planet.textureName = std::string("Planets\\") + name;
    if (engine) {
        engine->LoadTexture("Textures\\", planet.textureName, 1, D3DFMT_UNKNOWN);
        planet.texture = engine->FindTexture(planet.textureName);
    }
    planet.size = size;
    // Random start spin: Next times pi/32767, so 16383 gives about pi/2.
    planet.spinPhase = static_cast<float>(vyxPlatform::CRandom::Next()) * std::numbers::pi_v<float> / 32767.0f;
    // A negative rate turns the planet the other way round.
    planet.spinRate = std::fmod(spinRateDegrees, 360.0f) * std::numbers::pi_v<float> / 180.0f;
    planet.orbitPhase = ReduceDegrees(orbitAngleDegrees) * std::numbers::pi_v<float> / 180.0f;
    planet.orbitRate = orbitRate;
    planet.axis = axis.GetNormalized();
    m_planets.push_back(planet);
    return true;
}

// Returns 0 without a level or device, in the refraction pass above water, and in the reflection
// pass under water. The filter is called with four numbers, the under-water flag and the diffuse
// red, green and blue, and must return three; a level with the stem Harbor is asked for
// _Harbor_FilterLight.
int CSkyDome::ApplySunLight(CEngine* engine, IDirect3DDevice8* device, int underWater) {
    CLevel* level = engine ? engine->GetLevel() : nullptr;
    if (!level || !device) return 0;
    if (!underWater && engine->IsSkipNormalPass()) return 0;
    if (underWater && engine->IsReflectionPass()) return 0;
    D3DLIGHT8 light = m_sunLight;
    CScriptHost* host = engine->GetScriptHost();
    lua_State* L = host->GetLuaState();
    if (!L) return 1;
    const std::string filter = "_" + level->GetStem() + "_FilterLight";
    lua_pushnumber(L, underWater ? 1 : 0);
    lua_pushnumber(L, light.Diffuse.r);
    lua_pushnumber(L, light.Diffuse.g);
    lua_pushnumber(L, light.Diffuse.b);
    if (host->CallGlobal(filter.c_str(), 4, 3)) {
        // The level's filter answers in half steps: its results count double, up to full light.
        float* channels[3] = {&light.Diffuse.r, &light.Diffuse.g, &light.Diffuse.b};
        for (int i = 0; i < 3; ++i) {
            // The three results sit at stack indices -3, -2 and -1. A result of 0.3 gives 0.6 and
            // 0.7 gives 1.0. A non-finite result keeps the sun's own channel, and a failed call
            // leaves the light unfiltered.
            const float value = static_cast<float>(lua_tonumber(L, i - 3));
            if (std::isfinite(value)) *channels[i] = std::min(2.0f * value, 1.0f);
        }
        lua_pop(L, 3);
    }
    device->SetLight(0, &light);
    return 1;
}

// Lights the sky for the start position, and then sets m_t to 1 when the dome has vertices, so
// Update moves the sun to the end position. The coloured time is recorded before the tolerance
// test, so a change too small to show is not tested again every frame.
bool CSkyDome::Recolour() {
    const size_t n = m_angles.size();
    ComputeSunPositions();
    CDomeColours::LightSky(m_model, m_startPhi, m_startTheta);
    if (n > 0) m_t = 1.0f;
    m_colouredTime = m_time;
    if (m_recolourTolerance >= 0 && !m_domeColours.Moved(m_model, m_angles, m_recolourTolerance)) return true;
    // The brightest colour of the first pass sets the exposure of the second.
    for (int pass = 0; pass < 2; ++pass) m_domeColours.Colour(m_model, m_angles);

    IDirect3DVertexBuffer8* buffer = m_dome.GetVertexBuffer();
    BYTE* data = nullptr;
    // Locks the whole buffer. Colours are written only for the first n vertices, one per cached
    // angle pair, which come from the same builder as the positions.
    if (FAILED(buffer->Lock(0, 0, &data, 0)) || !data) {
        m_domeColours.Forget();   // the buffer still holds the old colours
        return false;
    }
    auto* vertices = reinterpret_cast<SDomeVertex*>(data);
    const std::vector<D3DCOLOR>& colours = m_domeColours.GetColours();
    for (size_t i = 0; i < n; ++i) vertices[i].colour = colours[i];
    buffer->Unlock();
    return true;
}

int CSkyDome::Render(IDirect3DDevice8* device, CEngine* engine) {
    if (!m_restored || !device) return 0;
    // A failed lock skips this frame's drawing. The coloured time already equals the hour by then,
    // so the recolour is tried again only after the time changes.
    if (m_time != m_colouredTime && m_dome.Exists() && !Recolour()) return 0;

    CWater* water = engine->GetWater();
    const bool underWater = water && water->IsBelow();
    ApplySunLight(engine, device, underWater ? 1 : 0);
    const bool reflection = engine->IsReflectionPass(), refraction = engine->IsSkipNormalPass();
    const bool specular = engine->IsRenderReturnsZero();
    // Under water the dome, stars and planets are not drawn. Only the halo is added, and only
    // while the camera is below the water's level and WaterSpecular, on by default, allows it.
    if (underWater) {
        if (reflection && refraction) return 0;
        if (IsRenderable() && m_sun && water->GetLevel() > engine->GetCameraPos()->y &&
            vyxLib::ParseBool(engine->GetConfig("WaterSpecular"), true))
            RenderHalo(engine);
        return 0;
    }

    // The dome is vertex-coloured, so lighting goes off. Fog is saved so it can be restored at the
    // end, and in reflection or refraction passes the clip-plane state is saved too.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    DWORD fog = FALSE, clipPlanes = 0;
    device->GetRenderState(D3DRS_FOGENABLE, &fog);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    const bool offscreen = reflection || refraction;
    if (offscreen) {
        device->GetRenderState(D3DRS_CLIPPLANEENABLE, &clipPlanes);
        device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    }
    engine->ApplyTransforms(device);
    // The camera position from the inverse view centres the dome and the planets on the viewer, so
    // they never come nearer as it moves.
    const Vector3D camera = engine->GetMatrix(CEngine::MATRIX_INVERSE_VIEW)->GetPosition();

    int drawn = 0;
    // The specular pass skips the dome and stars but still draws the planets and the sun.
    if (!specular && IsRenderable()) drawn += RenderDome(device, engine, camera);
    // The planets go over the dome and its stars: drawn first, the opaque dome would hide them.
    if (IsRenderable() && m_planetMesh && m_planetMesh->Exists()) RenderPlanets(device, engine, camera);
    if (IsRenderable() && m_sun) {
        device->SetRenderState(D3DRS_FOGENABLE, FALSE);
        m_sun->Render(device, engine);
    }
    if (offscreen && !specular) device->SetRenderState(D3DRS_CLIPPLANEENABLE, clipPlanes);
    device->SetRenderState(D3DRS_FOGENABLE, fog);
    return drawn;
}

// Moved to the camera and drawn with culling off because it is seen from inside. With depth
// testing off, the dome is drawn whatever depth the buffer holds. In the refraction pass the dome
// draws nothing, but the stars are still rendered.
int CSkyDome::RenderDome(IDirect3DDevice8* device, CEngine* engine, const Vector3D& camera) {
    engine->SetMatrix(CEngine::MATRIX_WORLD, Matrix4D::Translation(camera));
    engine->ApplyTransforms(device);
    vyxLib::SelectVertexColour(device);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The dome writes its alpha (2.5 x brightness) too: the stars show only where it is low.
    const int drawn = engine->IsSkipNormalPass() ? 0 : m_dome.Draw(device);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    m_stars->Render(device, engine);
    return drawn;
}

// The blend gives src + dst times (1 - src): a black texel leaves the sky as it is, and a white
// one turns it white. Light 0 and its enable state are saved here and put back at the end.
int CSkyDome::RenderPlanets(IDirect3DDevice8* device, CEngine* engine, const Vector3D& camera) {
    device->SetMaterial(&m_planetMaterial);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    // Added to the sky as light adds to light: the unlit side lets the sky through, as the air in
    // front of a daytime moon does, and the sunlit side brightens it.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    // Without the depth test only culling keeps a sphere's far side from showing through.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_WRAP0, D3DWRAP_U | D3DWRAP_V | D3DWRAP_W);
    // Out in space the planets take the sun's full light from where it truly stands, even below
    // the horizon. The scene's light 0 (reddened, dimmed, bent toward the moon at night, filtered
    // by the level) would leave a night moon black and light it from behind.
    BOOL sunOn = FALSE;
    device->GetLightEnable(0, &sunOn);
    D3DLIGHT8 sceneLight{};
    device->GetLight(0, &sceneLight);
    device->SetLight(0, &m_planetLight);
    device->LightEnable(0, TRUE);
    vyxLib::SetColourStage(device, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    vyxLib::SetAlphaStage(device, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
    vyxLib::SetColourStage(device, 1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
    vyxLib::SetAlphaStage(device, 1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
    vyxLib::SetAddressing(device, 1, D3DTADDRESS_CLAMP);
    // Stage 1 takes the camera-space position through the TEXTURE1 transform and reads the
    // day/night mask at the two coordinates that result.
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    device->SetTexture(1, m_terminator);
    if (!m_terminator && !m_planets.empty()) engine->WarnMissingTexture(".\\textures\\planets\\", "term.dds");
    vyxLib::DisableStage(device, 2);

    const Matrix4D inverseView = *engine->GetMatrix(CEngine::MATRIX_INVERSE_VIEW);
    using kivMath::Vector4D;
    // The bias maps x and y from [-1, 1] to [0, 1] (0.5x + 0.5) and drops z.
    const Matrix4D bias(Vector4D(0.5f, 0.0f, 0.0f, 0.0f), Vector4D(0.0f, 0.5f, 0.0f, 0.0f),
                        Vector4D(0.0f, 0.0f, 0.0f, 0.0f), Vector4D(0.5f, 0.5f, 0.0f, 0.0f));
    int drawn = 0;
    for (const CPlanet& planet : m_planets) {
        if (planet.texture) {
            planet.texture->Bind(device, 0);
        } else {
            device->SetTexture(0, nullptr);
        }
        const Vector3D d = planet.GetDirection();
        const Vector3D centre = camera + d * kPlanetDistance;
        // Scale, then spin about Y, then move out to kPlanetDistance along the planet's direction.
        engine->SetMatrix(CEngine::MATRIX_WORLD, Matrix4D::Scaling(planet.size, planet.size, planet.size) *
                                                     Matrix4D::RotationY(planet.spinPhase) *
                                                     Matrix4D::Translation(centre));
        engine->ApplyTransforms(device);
        // The mask is laid over the disc as the camera sees it.
        const D3DXVECTOR3 eye(0.0f, 0.0f, 0.0f), at(d.x, d.y, d.z);
        // A look-at whose up vector is almost parallel to the view is degenerate, so near the
        // zenith or nadir z is used as up instead.
        const D3DXVECTOR3 up = std::fabs(d.y) > 0.999f ? D3DXVECTOR3(0.0f, 0.0f, 1.0f) : D3DXVECTOR3(0.0f, 1.0f, 0.0f);
        D3DXMATRIX look;
        D3DXMatrixLookAtLH(&look, &eye, &at, &up);
        // Scales the view-space disc into the mask: size 2 gives 1/1940. A size of 0 gives 0,
        // which collapses every texel onto the mask's centre.
        const float k = planet.size != 0.0f ? 1.0f / (970.0f * planet.size) : 0.0f;
        const Matrix4D mask =
            inverseView * Matrix4D::Translation(-centre) * vyxLib::FromD3D(look) * Matrix4D::Scaling(k, k, k) * bias;
        const D3DMATRIX value = vyxLib::ToD3D(mask);
        device->SetTransform(D3DTS_TEXTURE1, &value);
        drawn += m_planetMesh->Draw(device);
    }

    // Stage 1 goes back to wrapped addressing, texture coordinate set 1 and no transform, and the
    // scene's light 0 is restored.
    vyxLib::SetAddressing(device, 1, D3DTADDRESS_WRAP);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetRenderState(D3DRS_WRAP0, 0);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetLight(0, &sceneLight);
    device->LightEnable(0, sunOn);
    return drawn;
}

// The halo texture is loaded once per restore; after that it is only looked up.
void CSkyDome::RenderHalo(CEngine* engine) {
    // The glow where the sun's line of sight meets the surface, seen from below.
    if (!m_haloTried) {
        engine->LoadTexture(".\\textures\\", "halo", D3DX_DEFAULT, D3DFMT_UNKNOWN);
        m_haloTried = true;
    }
    CTexture* halo = engine->FindEngineTexture(".\\textures\\", "halo");
    CWater* water = engine->GetWater();
    const Vector3D camera = *engine->GetCameraPos();
    Vector3D s;
    GetSunDirection(s);
    const Vector3D v = engine->GetMatrix(CEngine::MATRIX_VIEW)->GetZAxis();
    const float a = std::max(0.0f, kivMath::Dot(s, v));
    const float h = water->GetLevel() - camera.y;
    // Follows the ray toward the sun up to the water's level. With the water 200 above the camera
    // and s.y at 0.5, that is 400 along s.
    Vector3D p = camera + s * (h / s.y);
    p.y = water->GetHeight(p) + 100.0f;
    // The halo fades with depth: 750 below the surface gives half strength, and 1500 or more gives
    // none. It also fades as the view turns from the sun, since the dot product is clamped to 0
    // behind. Its colour is the fog colour times this weight, at full alpha.
    const float fade = std::min(1.0f, h * (1.0f / 1500.0f));
    const float w = (1.0f - fade) * a;
    const CEngine::SFog& fog = engine->GetFog();
    const D3DCOLOR colour = 0xFF000000u | ColourByte(fog.r * w) << 16 | ColourByte(fog.g * w) << 8 | ColourByte(fog.b * w);
    engine->AddSprite(p, 2000.0f, halo, 9, 0.0f, 0.0f, colour);
}
