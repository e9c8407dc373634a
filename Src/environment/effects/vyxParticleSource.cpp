#include "environment/effects/vyxParticleSource.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <unordered_set>

#include "content/models/vyxPMObject.h"
#include "content/textures/vyxTexture.h"
#include "engine/vyxCommandWords.h"
#include "engine/vyxLevel.h"
#include "engine/vyxLog.h"
#include "engine/vyxScene.h"
#include "engine/vyxStringUtil.h"
#include "environment/water/vyxWater.h"
#include "math/vyxMathFunctions.h"
#include "math/vyxSimd.h"
#include "math/vyxSinCos.h"
#include "platform/system/vyxRandom.h"
#include "script/host/vyxScriptHost.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

using vyxPlatform::CRandom;

// rand() mod 255, the step every random choice of a particle is made of.
float Rand255() { return static_cast<float>(CRandom::Next() % 255); }


// Brings one coordinate within 300 of the camera's by whole steps of 600 (as many as that takes:
// a camera that jumped far leaves no particle beyond 300 on the other side).
float WrapParticleNear(float value, float camera) {
    const float difference = value - camera;
    if (difference > 300.0f) return value - std::trunc((difference + 300.0f) / 600.0f) * 600.0f;
    if (difference < -300.0f) return value + std::trunc((300.0f - difference) / 600.0f) * 600.0f;
    return value;
}

}  // namespace

// What every particle of one draw shares: the placement split into its rotation (R) and its
// scale and translation (T), the camera's axes and the triangles' state.
struct CParticleSource::SRenderFrame {
    Matrix3D rotation{1.0f};
    bool turned = false;   // R is not the identity
    Vector3D scale;
    Vector3D translation;
    Vector3D right, up;
    Vector3D scaledRight, scaledUp;   // the camera's axes scaled by T
    Vector3D reference;   // up + forward: the side vectors of bolts and ribbons are made across it
    int kind = kAlphaKind;
    std::uint32_t colour = 0;
    float perDistance = 0.0f;   // 1 / the travel distance, 0 for none
    int fadeMode = 0;
    bool flat = false;
    bool yMode = false;

    Vector3D Place(const Vector3D& p) const {
        return Vector3D(p.x * scale.x + translation.x, p.y * scale.y + translation.y, p.z * scale.z + translation.z);
    }

    // The same in SSE lanes x, y, z (w 0) for the sprites' corners, and the view's depth columns.
    struct SLanes {
        __m128 scale, translation;
        __m128 right, up;   // scaledRight, scaledUp
        __m128 still;   // the vertical axis of a sprite that does not turn
        __m128 flatHorizontal, flatVertical;
        __m128 viewZ, viewW;   // the view's third and fourth columns, w 0
        __m128 viewLast;   // its z and w translation, twice
    } lanes;

    void SetLanes(const Matrix4D& view) {
        const auto lane = [](const Vector3D& v) { return _mm_setr_ps(v.x, v.y, v.z, 0.0f); };
        lanes.scale = lane(scale);
        lanes.translation = lane(translation);
        lanes.right = lane(scaledRight);
        lanes.up = lane(scaledUp);
        lanes.still = lane(yMode ? Vector3D(0.0f, -scale.y, 0.0f) : -scaledUp);
        lanes.flatHorizontal = lane(Vector3D(scale.x, 0.0f, 0.0f));
        lanes.flatVertical = lane(Vector3D(0.0f, 0.0f, scale.z));
        const kivMath::Vector4D* m = view.m;
        lanes.viewZ = _mm_setr_ps(m[0].z, m[1].z, m[2].z, 0.0f);
        lanes.viewW = _mm_setr_ps(m[0].w, m[1].w, m[2].w, 0.0f);
        lanes.viewLast = _mm_setr_ps(m[3].z, m[3].w, m[3].z, m[3].w);
    }
};

namespace {

// One sorted triangle of three placed corners with their texture coordinates.
int AddTriangle(CEngine* engine, const CParticleSource::SRenderFrame& frame, CTexture* texture,
                std::uint32_t factor, const Vector3D& a, const Vector3D& b, const Vector3D& c, const float (&uv)[6]) {
    CSortedTriangles::SVertex* out = engine->PrepareSortedTexturedTriangle(texture, frame.kind, factor, false);
    if (!out) return 0;
    out[0] = {a.x, a.y, a.z, 0.0f, 1.0f, 0.0f, uv[0], uv[1], 0.0f, 0.0f};
    out[1] = {b.x, b.y, b.z, 0.0f, 1.0f, 0.0f, uv[2], uv[3], 0.0f, 0.0f};
    out[2] = {c.x, c.y, c.z, 0.0f, 1.0f, 0.0f, uv[4], uv[5], 0.0f, 0.0f};
    engine->AddSortedTriangle();
    return 1;
}

// The two triangles of a strip step from (a0, a1) to (b0, b1), unplaced: (a0, a1, b1) and
// (b0, a0, b1), the first pair at v, the second at v2, u 0 on the 0 side and 1 on the other.
int AddStep(CEngine* engine, const CParticleSource::SRenderFrame& frame, CTexture* texture, std::uint32_t factor,
            const Vector3D& a, const Vector3D& b, const Vector3D& e, float v, float v2) {
    const float first[6] = {0.0f, v, 1.0f, v, 1.0f, v2};
    const float second[6] = {0.0f, v2, 0.0f, v, 1.0f, v2};
    const Vector3D a0 = frame.Place(a - e), a1 = frame.Place(a + e), b0 = frame.Place(b - e),
                   b1 = frame.Place(b + e);
    return AddTriangle(engine, frame, texture, factor, a0, a1, b1, first) +
           AddTriangle(engine, frame, texture, factor, b0, a0, b1, second);
}

// What a fade mode makes of the share w (0 to 1) of the travel distance still ahead.
inline CParticleSource::SFade FadeOf(int mode, float w) {
    CParticleSource::SFade fade;
    if (mode < SParticleDefinition::FADE_ALPHA || mode > SParticleDefinition::FADE_GROW) return fade;
    if (!(w >= 0.0f)) w = 0.0f;
    if (w > 1.0f) w = 1.0f;
    const int alpha = static_cast<int>(w * 255.0f);
    switch (mode) {
        case SParticleDefinition::FADE_ALPHA: fade.alpha = alpha; break;
        case SParticleDefinition::FADE_SIZE: fade.size = w; break;
        case SParticleDefinition::FADE_BOTH:
            fade.alpha = alpha;
            fade.size = w;
            break;
        default:   // FADE_GROW
            fade.alpha = alpha;
            fade.size = 1.0f - w;
            break;
    }
    return fade;
}

// A particle's texture factor: the colour word with its alpha scaled by the fade.
std::uint32_t Factor(const CParticleSource::SRenderFrame& frame, const CParticleSource::SFade& fade) {
    // The colour word's alpha (255 unless a script set another) scales the faded alpha.
    const std::uint32_t alpha = static_cast<std::uint32_t>(fade.alpha) * (frame.colour >> 24) / 255u;
    return alpha << 24 | (frame.colour & 0xFFFFFF);
}

inline CParticleSource::SFade FadeOf(const CParticleSource::SRenderFrame& frame, const CParticle& particle) {
    return FadeOf(frame.fadeMode, frame.perDistance > 0.0f ? 1.0f - particle.travelled * frame.perDistance : 1.0f);
}

// The sprite's placed corners P - h - v, P + h - v, P + h + v, P - h + v in lanes x, y, z (w 0); its
// texture factor. `sine` and `cosine` are those of the particle's angle (read only when it is
// turned). Lane by lane these are the single-precision operations of the same sums on Vector3D.
[[gnu::always_inline]] inline std::uint32_t SpriteCorners(const CParticleSource::SRenderFrame& frame,
                                                          const CParticle& particle, float sine, float cosine,
                                                          __m128 (&corner)[4]) {
    const CParticleSource::SFade fade = FadeOf(frame, particle);
    const CParticleSource::SRenderFrame::SLanes& lanes = frame.lanes;
    // The axes come scaled by T already.
    __m128 horizontal, vertical;
    if (frame.flat) {
        horizontal = lanes.flatHorizontal;
        vertical = lanes.flatVertical;
    } else if (particle.angle == 0.0f) {
        horizontal = lanes.right;
        vertical = lanes.still;
    } else {
        const __m128 c = _mm_set1_ps(cosine), s = _mm_set1_ps(sine);
        horizontal = _mm_add_ps(_mm_mul_ps(lanes.right, c), _mm_mul_ps(lanes.up, s));
        vertical = _mm_sub_ps(_mm_mul_ps(lanes.up, c), _mm_mul_ps(lanes.right, s));
    }
    const __m128 h = _mm_mul_ps(horizontal, _mm_set1_ps(particle.width * 0.5f * fade.size));
    const __m128 v = _mm_mul_ps(vertical, _mm_set1_ps(particle.height * 0.5f * fade.size));
    const Vector3D position = frame.turned ? particle.position * frame.rotation : particle.position;
    const __m128 p = _mm_add_ps(_mm_mul_ps(vyxSimd::Load3(&position.x), lanes.scale), lanes.translation);
    // An infinite size would leave NaN in w, where the vertex keeps its normal's 0.
    const __m128 xyz = vyxSimd::MaskXYZ();
    corner[0] = _mm_and_ps(_mm_sub_ps(_mm_sub_ps(p, h), v), xyz);
    corner[1] = _mm_and_ps(_mm_sub_ps(_mm_add_ps(p, h), v), xyz);
    corner[2] = _mm_and_ps(_mm_add_ps(_mm_add_ps(p, h), v), xyz);
    corner[3] = _mm_and_ps(_mm_add_ps(_mm_sub_ps(p, h), v), xyz);
    return Factor(frame, fade);
}

std::uint32_t SpriteCorners(const CParticleSource::SRenderFrame& frame, const CParticle& particle,
                            Vector3D (&corner)[4]) {
    float sine = 0.0f, cosine = 1.0f;
    kivMath::SinCos(particle.angle, sine, cosine);
    __m128 lanes[4];
    const std::uint32_t factor = SpriteCorners(frame, particle, sine, cosine, lanes);
    for (int k = 0; k < 4; ++k) vyxSimd::Store3(&corner[k].x, lanes[k]);
    return factor;
}

// The sprite's two triangles (0, 1, 2) and (3, 0, 2): the whole texture, (0, 0) at corner 0.
constexpr float kSpriteFirst[6] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f};
constexpr float kSpriteSecond[6] = {0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f};
constexpr int kSpriteCorners[6] = {0, 1, 2, 3, 0, 2};
// Each vertex's ny, nz, u, v.
constexpr float kSpriteTails[6][4] = {{1.0f, 0.0f, kSpriteFirst[0], kSpriteFirst[1]},
                                      {1.0f, 0.0f, kSpriteFirst[2], kSpriteFirst[3]},
                                      {1.0f, 0.0f, kSpriteFirst[4], kSpriteFirst[5]},
                                      {1.0f, 0.0f, kSpriteSecond[0], kSpriteSecond[1]},
                                      {1.0f, 0.0f, kSpriteSecond[2], kSpriteSecond[3]},
                                      {1.0f, 0.0f, kSpriteSecond[4], kSpriteSecond[5]}};

// The six vertices (x, y, z, 0, 1, 0, u, v, 0, 0) of a sprite's two triangles, 16 bytes at a time.
[[gnu::always_inline]] inline void WriteSprite(CSortedTriangles::SVertex* out, const __m128 (&corner)[4]) {
    static_assert(sizeof(CSortedTriangles::SVertex) == 10 * sizeof(float));
    const auto write = [out, &corner](int i) {
        float* f = &out[i].x;
        _mm_storeu_ps(f, corner[kSpriteCorners[i]]);
        _mm_storeu_ps(f + 4, _mm_loadu_ps(kSpriteTails[i]));
        _mm_storel_pi(reinterpret_cast<__m64*>(f + 8), _mm_setzero_ps());
    };
    // Spelled out: the loop's index lookups cost more than its stores.
    write(0), write(1), write(2), write(3), write(4), write(5);
}

// The sorting depths of the sprite's two triangles: CSortedTriangles::Depth of each, its centroid's
// sums and products in the same order, two triangles in one set of lanes.
[[gnu::always_inline]] inline void SpriteDepths(const CParticleSource::SRenderFrame::SLanes& lanes,
                                                const __m128 (&corner)[4], float* depths) {
    const __m128 third = _mm_set1_ps(0.33333334f);
    const __m128 first = _mm_mul_ps(_mm_add_ps(_mm_add_ps(corner[0], corner[1]), corner[2]), third);
    const __m128 second = _mm_mul_ps(_mm_add_ps(_mm_add_ps(corner[3], corner[0]), corner[2]), third);
    __m128 x = _mm_mul_ps(first, lanes.viewZ), y = _mm_mul_ps(first, lanes.viewW);
    __m128 z = _mm_mul_ps(second, lanes.viewZ), w = _mm_mul_ps(second, lanes.viewW);
    _MM_TRANSPOSE4_PS(x, y, z, w);
    // depth and w of the first, then of the second
    alignas(16) float sums[4];
    _mm_store_ps(sums, _mm_add_ps(_mm_add_ps(_mm_add_ps(x, y), z), lanes.viewLast));
    depths[0] = sums[1] != 1.0f ? sums[0] * (1.0f / sums[1]) : sums[0];
    depths[1] = sums[3] != 1.0f ? sums[2] * (1.0f / sums[3]) : sums[2];
}

}  // namespace

CParticleSource::SFade CParticleSource::Fade(int mode, float travelled, float distance) {
    // A travel distance of 0 has nothing to fade over: the particle shows whole.
    return FadeOf(mode, distance > 0.0f ? 1.0f - travelled / distance : 1.0f);
}

CParticleSource::CParticleSource() { m_colour = m_definition.PackedColour(); }

CParticleSource::~CParticleSource() = default;

bool CParticleSource::LoadDefinition(CEngine* engine, const std::string& path) {
    SParticleDefinition definition;
    if (!vyxLib::LoadParticleDefinition(path, definition)) return false;
    SetDefinition(definition);
    SetupSprite(engine);
    return true;
}

void CParticleSource::SetDefinition(const SParticleDefinition& definition) {
    m_definition = definition;
    m_colour = definition.PackedColour();
}

void CParticleSource::SetupSprite(CEngine* engine) {
    const std::string name = m_definition.SpriteTextureName();
    m_textures.sprite = nullptr;
    if (!engine || name.empty()) return;
    m_textures.sprite = LoadEffectTexture(engine, ".\\Textures\\Sprite\\", name, "sprite");
}

CTexture* CParticleSource::LoadEffectTexture(CEngine* engine, const char* folder, const std::string& name,
                                              const char* what) {
    if (!engine || name.empty()) return nullptr;
    engine->LoadTexture(folder, name, 1, D3DFMT_UNKNOWN);
    CTexture* texture = engine->FindTexture(name);
    // Asked for again at every frame change or source: one line is enough.
    static std::unordered_set<std::string> reported;
    if (!texture && reported.insert(name).second)
        vyxLib::LogPrint("Particle %s '%s' could not be loaded from %s", what, name.c_str(), folder);
    return texture;
}

void CParticleSource::SetPlacement(const Vector3D& position, const Vector3D& scale, const Quaternion& rotation) {
    m_matrix.placement = Matrix4D::Scaling(scale) * Matrix4D(rotation) * Matrix4D::Translation(position);
}

void CParticleSource::SetTimers(float startDelay, float emitTime, float lifetime) {
    m_startDelay = startDelay;
    m_emitTime = emitTime;
    m_lifetime = lifetime;
}

void CParticleSource::SetAnimation(bool on, const std::string& baseName, int frameCount, float framesPerSecond,
                                   bool loop) {
    m_animate = on;
    m_animationName = baseName;
    m_frameCount = frameCount;
    m_framesPerSecond = framesPerSecond;
    m_loop = loop;
    m_frame = 1.0f;
    m_previousFrame = -1.0f;
    m_textures.sprite = nullptr;
}

void CParticleSource::SetChargeParams(bool on, float width, float amplitude) {
    m_charge = on;
    m_chargeWidth = width;
    m_chargeAmplitude = amplitude;
}

void CParticleSource::SetTraceParams(bool on, CTexture* texture, int trailLength, float width) {
    m_trace = on;
    m_textures.trace = texture;
    m_trailLength = std::clamp(trailLength, 0, kMaxTrail);
    m_traceWidth = width;
    MatchHistory();
}

void CParticleSource::SetRate(int rate) {
    if (rate > SParticleDefinition::kMaxRate) {
        vyxLib::LogPrint("Particle source: rate %d capped at %d", rate, SParticleDefinition::kMaxRate);
        rate = SParticleDefinition::kMaxRate;
    }
    m_definition.rate = rate;
}

// ---------------------------------------------------------------------------------------------
// Spawning and motion

CPMObject* CParticleSource::ParentModel() const {
    CEngineObject* parent = m_matrix.parent ? CEngine::HandleToObject(m_matrix.parent) : nullptr;
    return parent ? parent->AsPMObject() : nullptr;
}

void CParticleSource::Spawn(CEngine* engine, int count) {
    if (count <= 0) return;
    m_particles.reserve(m_particles.size() + static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) SpawnOne(engine);
}

void CParticleSource::SpawnOne(CEngine* engine) {
    const SParticleDefinition& d = m_definition;
    const float speedRange = d.maxSpeed - d.minSpeed;
    CParticle p;
    p.angle = Rand255() / 255.0f * d.angleRange * (std::numbers::pi_v<float> / 180.0f);
    p.spin = Rand255() * speedRange * m_rotationSpeed / 255.0f;
    if (CRandom::Next() % 100 > 50) p.spin = -p.spin;
    Vector3D direction;
    direction.x = Rand255() / 255.0f - 0.5f;
    direction.y = Rand255() / 255.0f - 0.5f;
    direction.z = Rand255() / 255.0f - 0.5f;
    p.position = m_emitter;
    if (m_vertexMode) {
        const CPMObject* parent = ParentModel();
        if (parent && parent->GetVertexCount() > 0)
            p.position = parent->GetVertex(static_cast<unsigned>(CRandom::Next()) % parent->GetVertexCount()) *
                         *parent->GetWorldMatrix();
    }
    direction.Normalize();
    direction = direction * (d.spread / 360.0f) + d.direction;
    direction.Normalize();
    direction.x *= d.minSpeed + Rand255() * speedRange / 255.0f;
    direction.y *= d.minSpeed + Rand255() * speedRange / 255.0f;
    direction.z *= d.minSpeed + Rand255() * speedRange / 255.0f;
    p.velocity = direction;
    p.width = d.minWidth + Rand255() * (d.maxWidth - d.minWidth) / 255.0f;
    p.height = d.minHeight + Rand255() * (d.maxHeight - d.minHeight) / 255.0f;
    if (!m_creationFunction.empty() && engine) CallCreationFunction(engine, p);
    m_particles.push_back(p);
    MatchHistory();
}

void CParticleSource::CallCreationFunction(CEngine* engine, CParticle& p) {
    CScriptHost* host = engine->GetScriptHost();
    lua_State* L = host->GetLuaState();
    if (!L) return;
    const CPMObject* parent = ParentModel();
    const double in[11] = {p.position.x, p.position.y, p.position.z, p.width, p.height, p.angle,
                           p.velocity.x, p.velocity.y, p.velocity.z,
                           static_cast<double>(vyxLib::ObjectToLua(this)),
                           static_cast<double>(vyxLib::ObjectToLua(parent))};
    for (double value : in) lua_pushnumber(L, value);
    if (!host->CallGlobal(m_creationFunction.c_str(), 11, 9)) return;
    float out[9];
    for (int i = 0; i < 9; ++i) out[i] = static_cast<float>(lua_tonumber(L, i - 9));
    lua_pop(L, 9);
    p.position = Vector3D(out[0], out[1], out[2]);
    p.width = out[3];
    p.height = out[4];
    p.angle = out[5];
    p.velocity = Vector3D(out[6], out[7], out[8]);
}

std::span<const Vector3D> CParticleSource::History(std::size_t index) const {
    const std::size_t first = index * kMaxTrail;
    if (m_trailLength < 2 || first + kMaxTrail > m_history.size()) return {};
    return {m_history.data() + first, static_cast<std::size_t>(kMaxTrail)};
}

bool CParticleSource::MatchHistory() {
    if (m_trailLength < 2) {
        m_history.clear();
        return false;
    }
    const std::size_t kept = m_history.size() / kMaxTrail;
    if (kept > m_particles.size()) {
        m_history.resize(m_particles.size() * kMaxTrail);
    } else {
        m_history.reserve(m_particles.size() * kMaxTrail);
        for (std::size_t i = kept; i < m_particles.size(); ++i)
            m_history.insert(m_history.end(), kMaxTrail, m_particles[i].position);
    }
    return true;
}

void CParticleSource::Integrate(CParticle& p, float dt, const Vector3D& camera) {
    Vector3D* history = nullptr;
    if (MatchHistory() && !m_particles.empty() && &p >= m_particles.data() && &p < m_particles.data() + m_particles.size())
        history = &m_history[static_cast<std::size_t>(&p - m_particles.data()) * kMaxTrail];
    Step(p, history, dt, camera);
}

// Inline in the loop over a source's particles: the call would cost as much as the motion.
[[gnu::always_inline]] inline void CParticleSource::Step(CParticle& p, Vector3D* history, float dt,
                                                         const Vector3D& camera) const {
    if (m_uwmode) {
        // Under water a particle wanders: its heading is nudged at random, its speed kept.
        const float speed = p.velocity.Length();
        Vector3D heading = p.velocity.GetNormalized();
        heading.x += Rand255() * 0.2f / 255.0f - 0.1f;
        heading.y += Rand255() * 0.2f / 255.0f - 0.1f;
        heading.z += Rand255() * 0.2f / 255.0f - 0.1f;
        heading.Normalize();
        p.velocity = heading * speed;
        p.angle += speed / 2048.0f;
    } else {
        p.velocity.y += dt * m_definition.gravity * 30.0f;
        p.angle += dt * p.spin * 0.1f;
    }
    // A spinning particle's angle is brought back by a turn once it passes one either way: the same
    // sprite, without the precision (and the slower sine) of an ever growing angle.
    constexpr float kTurn = 2.0f * std::numbers::pi_v<float>;
    if (p.angle > kTurn) {
        p.angle -= kTurn;
    } else if (p.angle < -kTurn) {
        p.angle += kTurn;
    }
    const Vector3D step = p.velocity * dt;
    p.position += step;
    if (history) {
        // Only the entries a trail of this length reads move.
        std::copy(history + 1, history + m_trailLength, history);
        history[m_trailLength - 1] = p.position;
    }
    if (m_uwmode) {
        p.position.x = WrapParticleNear(p.position.x, camera.x);
        p.position.y = WrapParticleNear(p.position.y, camera.y);
        p.position.z = WrapParticleNear(p.position.z, camera.z);
    } else {
        p.travelled += step.Length();
        if (p.travelled >= m_definition.travelDistance) {
            p.dead = true;
            return;
        }
    }
    p.age += dt * 30.0f;
}

bool CParticleSource::IntegrateAll(float dt, const Vector3D& camera) {
    Vector3D* history = MatchHistory() ? m_history.data() : nullptr;
    bool anyDead = false;
    for (CParticle& p : m_particles) {
        if (!p.dead) Step(p, history, dt, camera);
        anyDead |= p.dead;
        if (history) history += kMaxTrail;
    }
    return anyDead;
}

void CParticleSource::RemoveDead() {
    const bool kept = MatchHistory();
    std::size_t alive = 0;
    for (std::size_t i = 0; i < m_particles.size(); ++i) {
        if (m_particles[i].dead) continue;
        if (alive != i) {
            m_particles[alive] = m_particles[i];
            if (kept)
                std::copy_n(m_history.begin() + static_cast<std::ptrdiff_t>(i * kMaxTrail), kMaxTrail,
                            m_history.begin() + static_cast<std::ptrdiff_t>(alive * kMaxTrail));
        }
        ++alive;
    }
    m_particles.resize(alive);
    if (kept) m_history.resize(alive * kMaxTrail);
}

// ---------------------------------------------------------------------------------------------
// The frame

void CParticleSource::Animate(CEngine* engine, float dt) {
    if (!m_animate) return;
    m_frame += dt * m_framesPerSecond;
    if (m_frame > static_cast<float>(m_frameCount)) m_frame = m_loop ? 1.0f : static_cast<float>(m_frameCount);
    if (std::trunc(m_frame) != std::trunc(m_previousFrame)) {
        char name[128];
        std::snprintf(name, sizeof name, "%s%d", m_animationName.c_str(), kivMath::TruncateToInt(m_frame));
        m_textures.sprite = LoadEffectTexture(engine, ".\\Textures\\", name, "animation frame");
    }
    m_previousFrame = m_frame;
}

float CParticleSource::Emit(CEngine* engine, float dt) {
    // A rate of 0 or below emits nothing (its interval would never be used up).
    const int rate = m_definition.rate;
    if (rate <= 0) return dt;
    const Vector3D camera = *engine->GetCameraPos();
    // A long frame is caught up in whole seconds: a second's particles, then a second's motion.
    while (dt > 1.0f) {
        Spawn(engine, rate);
        IntegrateAll(1.0f, camera);
        dt -= 1.0f;
    }
    const float interval = 1.0f / static_cast<float>(rate);
    m_remainder += dt;
    while (m_remainder > interval) {
        SpawnOne(engine);
        m_remainder -= interval;
    }
    return dt;
}

void CParticleSource::RemoveFromLevel(CEngine* engine) {
    if (m_removed || !GetOwner()) return;
    m_removed = engine->RemoveObject(this, GetOwner());
}

bool CParticleSource::InitialUpdate(CEngine* engine, CLevel*) {
    SetupSprite(engine);
    Spawn(engine, m_definition.burst);
    return true;
}

bool CParticleSource::Update(CEngine* engine) {
    if (m_lifetime <= 0.0f) {
        SetUpdatable(false);
        SetRenderable(false);
        RemoveFromLevel(engine);
        return true;
    }
    const float dt = engine->GetFrameTime();
    if (!std::isfinite(dt)) return true;
    const bool active = m_emitTime > 0.0f && m_startDelay <= 0.0f;
    m_startDelay -= dt;
    m_emitTime -= dt;
    m_lifetime -= dt;
    if (active) {
        Animate(engine, dt);
        const float rest = Emit(engine, dt);
        // This last pass sees every particle: one dead in an earlier catch-up step is still there.
        if (IntegrateAll(rest, *engine->GetCameraPos())) RemoveDead();
    }
    if (m_particles.empty() && m_definition.rate <= 0 && m_autoRemove) RemoveFromLevel(engine);
    CScriptHost* host = engine->GetScriptHost();
    if (!GetScriptPrefix().empty() && host->GetLuaState()) {
        lua_pushnumber(host->GetLuaState(), static_cast<lua_Number>(vyxLib::ObjectToLua(this)));
        host->CallGlobal(GetScriptPrefix().c_str(), 1, 0);
    }
    return true;
}

int CParticleSource::Render(IDirect3DDevice8*, CEngine* engine) {
    if (m_uwmode || m_onlyBelow) {
        const CWater* water = engine->GetWater();
        if (!water || !water->IsBelow()) return 0;
    }
    // The water's reflection and refraction passes leave the particles out.
    if (engine->IsReflectionPass() || engine->IsSkipNormalPass()) return 0;
    if (!m_textures.sprite || m_particles.empty()) return 0;

    SRenderFrame frame;
    Matrix4D rotation = m_matrix.placement;
    rotation.SetPosition(Vector3D());
    rotation.SetScale(Vector3D(1.0f, 1.0f, 1.0f));
    frame.rotation = Matrix3D(rotation);
    frame.turned = !(rotation.m[0].x == 1.0f && rotation.m[1].y == 1.0f && rotation.m[2].z == 1.0f);
    frame.scale = m_matrix.placement.GetScale();
    frame.translation = m_matrix.placement.GetPosition();
    Matrix4D camera = *engine->GetMatrix(CEngine::MATRIX_VIEW);
    camera.Transpose();
    kivMath::InvertOrthoScale(camera.Data());
    frame.right = camera.GetColumn(0);
    frame.up = camera.GetColumn(1);
    frame.reference = frame.up + camera.GetColumn(2);
    frame.scaledRight = Modulate(frame.right, frame.scale);
    frame.scaledUp = Modulate(frame.up, frame.scale);
    frame.kind = m_definition.blend == 1 ? kAdditiveKind : kAlphaKind;
    frame.colour = m_colour;
    frame.perDistance = m_definition.travelDistance > 0.0f ? 1.0f / m_definition.travelDistance : 0.0f;
    frame.fadeMode = m_definition.fade;
    frame.flat = m_definition.IsFlat();
    frame.yMode = m_yMode;
    frame.SetLanes(engine->SortedTriangles().View());

    const int count = static_cast<int>(std::min<std::size_t>(m_particles.size(), 1u << 18));
    if (!m_charge && !(m_trace && m_trailLength >= 2)) {
        // Plain sprites go over in one run: written straight into the store.
        CSortedTriangles& sorted = engine->SortedTriangles();
        CSortedTriangles::SVertex* out = sorted.PrepareSortedTexturedTriangles(2 * count, m_textures.sprite, frame.kind,
                                                                               false);
        if (!out) return 0;
        m_factors.resize(2 * static_cast<std::size_t>(count));
        m_depths.resize(2 * static_cast<std::size_t>(count));
        // The turns first, over a run of angles: the spin costs less two at a time.
        const std::size_t n = static_cast<std::size_t>(count);
        m_turns.resize(3 * n);
        float* angles = m_turns.data();
        float* sines = angles + n;
        float* cosines = sines + n;
        for (std::size_t i = 0; i < n; ++i) angles[i] = m_particles[i].angle;
        kivMath::SinCos(angles, n, sines, cosines);
        for (int i = 0; i < count; ++i, out += 6) {
            __m128 corner[4];
            m_factors[2 * i] = m_factors[2 * i + 1] = SpriteCorners(frame, m_particles[i], sines[i], cosines[i], corner);
            WriteSprite(out, corner);
            SpriteDepths(frame.lanes, corner, &m_depths[2 * i]);
        }
        sorted.AddSortedTriangles(m_factors.data(), m_depths.data());
        return 2 * count;
    }
    const int perParticle = m_charge ? 2 * (kChargeSegments + 1) : 2 * m_trailLength;
    engine->ReserveSortedTriangles(perParticle * count);
    MatchHistory();
    int added = 0;
    for (int i = 0; i < count; ++i) added += RenderParticle(engine, frame, static_cast<std::size_t>(i));
    return added;
}

int CParticleSource::RenderParticle(CEngine* engine, const SRenderFrame& frame, std::size_t index) {
    const CParticle& particle = m_particles[index];
    if (m_charge) return RenderCharge(engine, frame, particle, Factor(frame, FadeOf(frame, particle)));
    Vector3D corner[4];
    const std::uint32_t factor = SpriteCorners(frame, particle, corner);
    int added = AddTriangle(engine, frame, m_textures.sprite, factor, corner[0], corner[1], corner[2], kSpriteFirst) +
                AddTriangle(engine, frame, m_textures.sprite, factor, corner[3], corner[0], corner[2], kSpriteSecond);
    return added + RenderTrace(engine, frame, index, factor);
}

int CParticleSource::RenderCharge(CEngine* engine, const SRenderFrame& frame, const CParticle& particle,
                                  std::uint32_t factor) {
    // A jagged bolt from the source's origin to the particle, in the source's unrotated space.
    const Vector3D end = particle.position;
    Vector3D points[kChargeSegments + 1];
    points[kChargeSegments] = end;
    for (int k = 1; k < kChargeSegments; ++k) {
        Vector3D jitter;
        jitter.x = static_cast<float>(CRandom::Next() % 255 - 128);
        jitter.y = static_cast<float>(CRandom::Next() % 255 - 128);
        jitter.z = static_cast<float>(CRandom::Next() % 255 - 128);
        jitter.Normalize();
        points[k] = end * (static_cast<float>(k) / 16.0f) + jitter * m_chargeAmplitude;
    }
    const Vector3D e = Cross(end, frame.reference).GetNormalized() * (m_chargeWidth * 0.5f);
    int added = 0;
    for (int i = 0; i < kChargeSegments; ++i)
        added += AddStep(engine, frame, m_textures.sprite, factor, points[i], points[i + 1], e, 0.0f, 1.0f);
    return added;
}

int CParticleSource::RenderTrace(CEngine* engine, const SRenderFrame& frame, std::size_t index,
                                 std::uint32_t factor) {
    const CParticle& particle = m_particles[index];
    const Vector3D* history = &m_history[index * kMaxTrail];
    // A ribbon from the newest remembered position back to the oldest the trail keeps.
    const int n = m_trailLength;
    const float step = 1.0f / static_cast<float>(n);
    const Vector3D e = Cross(particle.position, frame.reference).GetNormalized() * (m_traceWidth * 0.5f);
    int added = 0;
    float v = 0.0f;
    for (int k = n - 1; k >= 1; --k, v += step)
        added += AddStep(engine, frame, m_textures.trace, factor, history[k], history[k - 1], e, v,
                         v + step);
    return added;
}

// ---------------------------------------------------------------------------------------------
// Commands and queries

int CParticleSource::Command(CEngine*, int status, void* argument) {
    if (status != COMMAND_TEXT || !argument) return status;
    const std::vector<std::string> words = vyxLib::CommandWords(static_cast<const char*>(argument), 4);
    if (words.empty()) return status;
    const std::string command = vyxLib::ToLower(words[0]);
    const bool on = vyxLib::CommandLeadingInteger(words, 1) != 0;
    if (command == "pps") {
        SetRate(vyxLib::CommandLeadingInteger(words, 1));
    } else if (command == "uwmode") {
        m_uwmode = on;
    } else if (command == "autoremove") {
        m_autoRemove = on;
    } else if (command == "onlybelow") {
        m_onlyBelow = on;
    } else if (command == "vtxmode") {
        m_vertexMode = on;
    }
    return status;
}

int CParticleSource::ScriptFunction(CEngine* engine, lua_State* L) {
    const std::string word = vyxLib::ToLower(luaL_optstring(L, 2, ""));
    const auto number = [L](int index, double def) { return luaL_optnumber(L, index, def); };
    if (word == "animate") {
        const bool on = number(3, 0) > 0;
        const std::string name = luaL_optstring(L, 4, "");
        SetAnimation(on, name, kivMath::TruncateToInt(number(5, 0)), static_cast<float>(number(6, 0)), number(7, 0) > 0);
    } else if (word == "rotationspeed") {
        m_rotationSpeed = static_cast<float>(number(3, 1));
    } else if (word == "pos") {
        m_emitter = Vector3D(static_cast<float>(number(3, 0)), static_cast<float>(number(4, 0)),
                             static_cast<float>(number(5, 0)));
    } else if (word == "spawn") {
        int count = kivMath::TruncateToInt(number(3, 0));
        if (count > SParticleDefinition::kMaxRate) {
            vyxLib::LogPrint("Particle source: spawn %d capped at %d", count, SParticleDefinition::kMaxRate);
            count = SParticleDefinition::kMaxRate;
        }
        Spawn(engine, count);
    } else if (word == "ymode") {
        m_yMode = number(3, 0) > 0;
    }
    return 0;
}
