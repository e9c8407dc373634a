/*
 * Each Path call casts one probe ray, 30 m long, at the current probe angle and keeps the
 * best-scoring end point. The angle advances with frame time. Once it completes a full turn, the
 * best point becomes the target and a straight ray decides whether to go direct to the goal. Age
 * fades the face marks that Path raises, scaled by the number of calls since the last ageing.
 */
#include "physics/vyxAIAgent.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "math/vyxMath.h"
#include "physics/vyxBodyData.h"

namespace kit = vyxPlatform::physics;

namespace {
constexpr float kTurn = 2.0f * std::numbers::pi_v<float>;
constexpr float kProbeLength = 30.0f;   // metres
constexpr float kTurnsPerSecond = 4.0f;

// The shorter way round, in radians.
float Across(float angle) { return angle > std::numbers::pi_v<float> ? kTurn - angle : angle; }
}  // namespace

CAIAgent::CAIAgent(float radius) : m_radius(radius * 0.01f) {}

void CAIAgent::Age(float frameTime) {
    if (m_calls == 0) return;
    // Two calls at a frame time of 0.02 s fade each mark by 0.002.
    const float fade = static_cast<float>(m_calls) * frameTime * 0.05f;
    for (auto& mark : m_marks) mark.second = std::max(std::fabs(mark.second) - fade, 0.0f);
    m_calls = 0;
}

int CAIAgent::Path(const kit::CKitShape* level, const CBodyData* levelData, const Vector3D& f, const Vector3D& t,
                   float frameTime) {
    ++m_calls;
    const float span = (t - f).Length();
    // Already there: no direction to probe and no distance to score against.
    if (span < 1e-6f) {
        m_target = t;
        return 0;
    }
    // A rotation without translation turns the direction as it would a point.
    const Vector3D e = f + (t - f) * (kProbeLength / span) * Matrix4D::RotationY(m_probeAngle);

    // At 4 radians a second, a sweep takes about 1.57 s, or some 94 calls at 60 frames a second.
    m_probeAngle += frameTime * kTurnsPerSecond;
    if (m_probeAngle >= kTurn) {
        m_direct = false;
        m_target = m_bestPoint;
        m_previousBestAngle = m_bestAngle;
        m_bestScore = -FLT_MAX;
        m_probeAngle = 0.0f;
        float normal[3];
        int attribute = 0;
        // A hit fraction above 1 means the ray met nothing, so the goal is in plain sight and the
        // marks are dropped.
        if (kit::ShapeRayCast(level, &f.x, &t.x, normal, &attribute) > 1.0f) {
            m_bestAngle = m_previousBestAngle = 0.0f;
            m_target = t;
            m_marks.clear();
            m_direct = true;
        }
    }
    if (m_direct) return 0;

    float n[3];
    int a = 0;
    float h = kit::ShapeRayCast(level, &f.x, &e.x, n, &a);
    Vector3D normal(n[0], n[1], n[2]);
    if (h > 1.0f) {
        h = 1.0f;
        normal = Vector3D();
    }
    if (h < 0.0f) return 1;
    // The hit point, pushed out from the surface along its normal by the agent's radius.
    const Vector3D s = f + (e - f) * h + normal * m_radius;

    float penalty = 0.1f;
    if (levelData && levelData->CoversAttribute(a)) {
        const auto mark = m_marks.find(a);
        if (mark == m_marks.end()) {
            m_marks.emplace(a, 0.0f);
        } else {
            penalty = std::fabs(mark->second);
            // Only a mark not yet raised since the last Age is raised: a mark of 0.3 hit at h 0.4
            // becomes -0.9, with its size capped at 5.
            if (mark->second >= 0.0f) mark->second = -std::min(1.0f - h + mark->second, 5.0f);
        }
        if (levelData->IsFaceDisabled(a)) return 1;
    }
    const float change = Across(std::fabs(m_previousBestAngle - m_probeAngle)) / std::numbers::pi_v<float>;
    const float away = Across(m_probeAngle);
    // Example: straight ahead, no hit, goal 60 m away gives (1 - 0) * 1 / ((30 / 60 + 1) * 0.5) =
    // 1.33, less the penalty and the change.
    const float score = (1.0f - away / std::numbers::pi_v<float>) * h / (((s - t).Length() / span + 1.0f) * 0.5f) - penalty - change;
    if (score > m_bestScore) {
        m_bestScore = score;
        m_bestPoint = s;
        m_bestAngle = m_probeAngle;
    }
    return 1;
}
