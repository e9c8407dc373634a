/*
 * Implements a rope. Init lays n + 1 particles evenly from one point to another and joins
 * neighbours with n constraints of equal rest length. Command splits a text into at most ten words
 * and changes the layout, a particle's mass or position, the look or the solver settings; "init"
 * and "iterations" both call LimitPasses so the constraint work stays within budget. Each Update
 * runs Step: accelerations halve, particles take a Verlet step with gravity only above y = 0, then
 * m_passes passes pull over-stretched constraints back. Render culls by a bounding sphere,
 * rebuilds the tube from the particles and draws it alpha-tested and blended.
 */
#include "physics/vyxRope.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "content/textures/vyxMaterial.h"
#include "content/textures/vyxTexture.h"
#include "engine/vyxCommandArgs.h"
#include "engine/vyxCommandWords.h"
#include "engine/vyxFrustum.h"
#include "engine/vyxLevel.h"
#include "engine/vyxLog.h"
#include "engine/vyxScene.h"
#include "engine/vyxStageStates.h"
#include "engine/vyxStringUtil.h"
#include "engine/vyxViewCulling.h"
#include "math/vyxMathFunctions.h"
#include "script/host/vyxScriptArgs.h"

namespace {
// Command text is read at most this many bytes, so an unterminated buffer is not read past it.
constexpr std::size_t kCommandLength = 254;
constexpr std::size_t kRopeCommandWords = 10;
// Far beyond any rope a game hangs: every segment is stepped every pass and drawn every frame.
constexpr int kMaxSegments = 10000;
// The upper bound for the "iterations" command.
constexpr int kMaxIterations = 1000;
// Segments times passes in one update: ten passes over the longest rope, a thousand over a short one.
constexpr int kMaxConstraintPasses = 100000;

using vyxLib::CommandInteger;
using vyxLib::CommandNumber;
}  // namespace

CRope::CRope() { SetName("Rope"); }

bool CRope::InitialUpdate(CEngine* engine, CLevel*) {
    if (engine) m_material = engine->GetMaterial("default");
    return true;
}

void CRope::Init(int n, const Vector3D& from, const Vector3D& to, float invMass) {
    m_particles.clear();
    m_constraints.clear();
    // Below one segment the rope stays empty; Step then does nothing and Render returns at once.
    if (n < 1) return;
    // From (0, 0, 0) to (0, -100, 0) with n = 4: rest 25, particles at y 0, -25, -50, -75 and
    // -100.
    const float rest = (to - from).Length() / static_cast<float>(n);
    for (int i = 0; i <= n; ++i) {
        CCPParticle p;
        p.position = p.previous = from + (to - from) * (static_cast<float>(i) / static_cast<float>(n));
        p.invMass = invMass;
        m_particles.push_back(p);
    }
    // Constraint i joins particle i to i + 1, the layout Ring relies on when it reads segment k as
    // leaving particle k.
    for (int i = 0; i < n; ++i) m_constraints.push_back({std::string(), i, i + 1, rest});
}

// Winding never makes a rest length negative: a constraint cannot pull past its particles meeting.
void CRope::AddToRestLengths(float total) {
    if (m_constraints.empty()) return;
    // Spread evenly: unwinding 20 over 4 constraints adds 5 to each; winding 200 over 4
    // constraints of 25 gives -25 each, clamped to 0.
    const float each = total / static_cast<float>(m_constraints.size());
    for (CCPConstraint& c : m_constraints) c.rest = std::max(c.rest + each, 0.0f);
}

int CRope::Command(CEngine* engine, int status, void* argument) {
    if (status != COMMAND_TEXT || !argument) return status;
    const char* text = static_cast<const char*>(argument);
    std::vector<std::string> words = CCommandArgs(std::string(text, strnlen(text, kCommandLength))).Words();
    // Words after the tenth are ignored.
    if (words.size() > kRopeCommandWords) words.resize(kRopeCommandWords);
    if (words.empty()) return status;
    const std::string command = vyxLib::ToLower(words[0]);
    const int count = static_cast<int>(m_particles.size());
    if (command == "init") {
        // Word 8 is the inverse mass, 1 when absent; words 2 to 4 and 5 to 7 are the two ends.
        const float w = words.size() > 8 ? CommandNumber(words, 8) : 1.0f;
        // LimitCount bounds the segment count before Init allocates the particles.
        Init(vyxLib::LimitCount(CommandInteger(words, 1), kMaxSegments, "Rope", "segments"), Vector3D(CommandNumber(words, 2), CommandNumber(words, 3), CommandNumber(words, 4)),
             Vector3D(CommandNumber(words, 5), CommandNumber(words, 6), CommandNumber(words, 7)), w);
        // Run after Init, since the pass budget depends on the new segment count.
        LimitPasses();
    } else if (command == "setlength") {
        if (!m_constraints.empty()) {
            // The total is split across the constraints: 100 over 4 gives 25 each; a negative
            // total gives 0.
            const float rest = std::max(CommandNumber(words, 1) / static_cast<float>(m_constraints.size()), 0.0f);
            for (CCPConstraint& c : m_constraints) c.rest = rest;
        }
    } else if (command == "texture") {
        if (engine && words.size() > 1) {
            engine->LoadTexture(".\\textures\\", words[1], 1, D3DFMT_UNKNOWN);
            m_texture = engine->FindTexture(words[1]);
        }
    } else if (command == "radius") {
        m_radius = CommandNumber(words, 1);
    } else if (command == "invmass") {
        const int i = CommandInteger(words, 1);
        // Indexes outside the particles are ignored.
        if (i >= 0 && i < count) m_particles[static_cast<size_t>(i)].invMass = CommandNumber(words, 2);
    } else if (command == "pos") {
        const int i = CommandInteger(words, 1);
        if (i >= 0 && i < count) {
            CCPParticle& p = m_particles[static_cast<size_t>(i)];
            p.position = p.previous = Vector3D(CommandNumber(words, 2), CommandNumber(words, 3), CommandNumber(words, 4));
            // Clears leftover acceleration so the placed particle starts still.
            p.acceleration = Vector3D();
        }
    } else if (command == "maxuv") {
        m_maxU = CommandNumber(words, 1);
        m_maxV = CommandNumber(words, 2);
    } else if (command == "clr") {
        // Word 4 is passed first, then words 1 to 3.
        m_colour = vyxLib::PackColour(CommandNumber(words, 4), CommandNumber(words, 1), CommandNumber(words, 2), CommandNumber(words, 3));
    } else if (command == "gravity") {
        // Only the vertical part of gravity can be set; x and z stay 0.
        m_gravity = Vector3D(0.0f, CommandNumber(words, 1), 0.0f);
    } else if (command == "iterations") {
        m_iterations = vyxLib::LimitCount(CommandInteger(words, 1), kMaxIterations, "Rope", "iterations");
        LimitPasses();
    } else if (command == "wind") {
        // "wind" shortens the rope by the total, "unwind" lengthens it.
        AddToRestLengths(-CommandNumber(words, 1));
    } else if (command == "unwind") {
        AddToRestLengths(CommandNumber(words, 1));
    }
    return status;
}

void CRope::LimitPasses() {
    const int segments = static_cast<int>(m_constraints.size());
    // 5 iterations on 10000 segments: min(5, max(1, 10)) = 5; 1000 iterations on 10000 segments:
    // 10; with no segments the iterations stand.
    m_passes = segments > 0 ? std::min(m_iterations, std::max(1, kMaxConstraintPasses / segments)) : m_iterations;
    if (m_passes < m_iterations)
        vyxLib::LogPrint("Rope: %d passes over %d segments limited to %d", m_iterations, segments, m_passes);
}

void CRope::Step(float dt) {
    // A push fades by half every step: 8 becomes 4, then 2, then 1.
    for (CCPParticle& p : m_particles) p.acceleration *= 0.5f;
    // Under the water line the rope floats: no gravity there.
    for (CCPParticle& p : m_particles) vyxLib::VerletStep(p, p.position.y > 0.0f ? m_gravity : Vector3D(), dt);
    const size_t n = m_particles.size();
    for (int pass = 0; pass < m_passes; ++pass)
        for (const CCPConstraint& c : m_constraints) {
            // Constraints naming a particle outside the array are skipped.
            if (c.a < 0 || c.b < 0 || static_cast<size_t>(c.a) >= n || static_cast<size_t>(c.b) >= n) continue;
            CCPParticle& a = m_particles[static_cast<size_t>(c.a)];
            CCPParticle& b = m_particles[static_cast<size_t>(c.b)];
            const Vector3D d = b.position - a.position;
            const float l = d.Length();
            // Slack is left alone; so is a length too short to give a direction.
            if (l > c.rest && l > 1e-6f) vyxLib::RelaxDistance(a, b, d, l, c.rest, 1.0f);
        }
}

bool CRope::Update(CEngine* engine) {
    if (engine) Step(engine->GetFrameTime());
    return true;
}

CTubeMesh::SRing CRope::Ring(size_t k) const {
    const auto direction = [this](size_t c) {
        const CCPConstraint& s = m_constraints[c];
        return (m_particles[static_cast<size_t>(s.b)].position - m_particles[static_cast<size_t>(s.a)].position)
            .GetNormalized();
    };
    Vector3D t;
    // The tangent at particle k sums the directions of the segments on either side; an end
    // particle has only one.
    if (k < m_constraints.size()) t += direction(k);
    if (k > 0 && k - 1 < m_constraints.size()) t += direction(k - 1);
    t.Normalize();
    // The world axis least parallel to the rope here: X, then Y or Z only when strictly less so.
    const Vector3D axes[3] = {Vector3D(1, 0, 0), Vector3D(0, 1, 0), Vector3D(0, 0, 1)};
    Vector3D r = axes[0];
    float best = std::fabs(t.x);
    for (int i = 1; i < 3; ++i) {
        const float d = std::fabs(kivMath::Dot(axes[i], t));
        if (d < best) {
            best = d;
            r = axes[i];
        }
    }
    const Vector3D s0 = kivMath::Cross(r, t);
    const Vector3D u = kivMath::Cross(s0, t).GetNormalized();
    // Two cross products give u and s, perpendicular to the tangent and to each other, as the
    // ring's side axes.
    const Vector3D s = kivMath::Cross(u, t).GetNormalized();
    return {m_particles[k].position, s, u};
}

void CRope::BuildMesh(CTubeMesh& mesh) const {
    mesh.Clear();
    const size_t n = m_particles.size();
    for (const CCPConstraint& c : m_constraints) {
        if (c.a < 0 || c.b < 0 || static_cast<size_t>(c.a) >= n || static_cast<size_t>(c.b) >= n) continue;
        // Each segment is given a fifth of m_maxU and the whole of m_maxV.
        mesh.AddSegment(Ring(static_cast<size_t>(c.a)), Ring(static_cast<size_t>(c.b)), m_radius, 0.2f * m_maxU, m_maxV);
    }
}

int CRope::Render(IDirect3DDevice8* device, CEngine* engine) {
    // Nothing is drawn in the reflection pass or for a rope without particles or constraints.
    if (!device || !engine || engine->IsReflectionPass() || m_particles.empty() || m_constraints.empty()) return 0;
    std::vector<Vector3D> points;
    points.reserve(m_particles.size());
    for (const CCPParticle& p : m_particles) points.push_back(p.position);
    Vector3D c;
    // Bounds returns the radius and writes the centre into c.
    const float r = CTubeMesh::Bounds(points, c);
    if (engine->GetFrustum()->SphereInFrustum(c, r) == CFrustum::Outside) return 0;
    if (vyxLib::IsCulledUnderWater(engine, c, r)) return 0;

    CTubeMesh::ApplyStates(device, engine, m_texture, m_material);
    // Alpha comes from the texture alone; pixels below 31 are dropped and the rest blended over
    // the scene.
    vyxLib::SetAlphaStage(device, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 31);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    BuildMesh(m_mesh);
    m_mesh.Draw(device, engine);

    // Leaves lighting off and turns the alpha test and blending back off for whatever draws next.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    return 0;
}
