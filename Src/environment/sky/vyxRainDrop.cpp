/*
 * Each drop is a four-vertex quad. The constructor puts all four corners at the start point,
 * across a random horizontal direction. Every frame Update ages the drop, sways its lower edge and
 * wraps it within a period around the camera. It then turns the quad broadside to the view, lets
 * the lower edge fall toward the end point and, in the last second, the upper edge too. Texture v
 * follows height plus a scroll. GetSplashPoint answers once the lower edge has reached the end.
 */
#include "environment/sky/vyxRainDrop.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/vyxScene.h"
#include "platform/system/vyxRandom.h"

namespace {

// One of 256 even steps in [0, 1).
float Random256() { return static_cast<float>(vyxPlatform::CRandom::Next() % 256) / 256.0f; }

Vector3D Position(const CSortedTriangles::SVertex& v) { return Vector3D(v.x, v.y, v.z); }

void SetPosition(CSortedTriangles::SVertex& v, const Vector3D& p) {
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
}

void Move(CSortedTriangles::SVertex& v, const Vector3D& by) { SetPosition(v, Position(v) + by); }

// The shift, a multiple of the period, that brings an offset back within half a period.
float Recentre(float offset) {
    constexpr float period = 2.0f * CRainDrop::kHalfPeriod;
    // With a period of 3000, an offset of -1600 gets +3000 (becoming 1400) and an offset of 1600
    // gets -3000 (becoming -1400).
    if (offset < -CRainDrop::kHalfPeriod) return std::trunc(1.0f - offset / period) * period;
    if (offset > CRainDrop::kHalfPeriod) return -std::trunc(offset / period + 1.0f) * period;
    return 0.0f;
}

}  // namespace

CRainDrop::CRainDrop(const Vector3D& start, const Vector3D& end, float size, float scrollRate, float life)
    : m_scrollRate(scrollRate), m_life(life), m_size(size), m_start(start), m_end(end),
      m_direction((end - start).GetNormalized()) {
    const float a = Random256() * 2.0f * std::numbers::pi_v<float>;
    const Vector3D offset = Vector3D(std::sin(a), 0.0f, std::cos(a)) * (size / 2.0f);
    // The quad starts with zero height; the lower corners 2 and 3 sit on the upper corners 1 and
    // 0.
    const Vector3D corners[4] = {start - offset, start + offset, start + offset, start - offset};
    // u runs from 0 to 2, so the texture repeats twice across the width.
    const float uv[4][2] = {{0.0f, 1.0f}, {2.0f, 0.0f}, {2.0f, 0.0f}, {0.0f, 1.0f}};
    for (int i = 0; i < 4; ++i)
        m_q[i] = {corners[i].x, corners[i].y, corners[i].z, 0.0f, 1.0f, 0.0f, uv[i][0], uv[i][1], uv[i][0], uv[i][1]};
}

void CRainDrop::Update(CEngine* engine) {
    const float dt = engine->GetFrameTime();
    m_life -= dt;
    // The lower edge sways.
    const float b = 2.0f * m_life;
    // The offset is added every frame, its direction turning with the remaining life.
    for (int i : {2, 3}) Move(m_q[i], Vector3D(4.0f * std::sin(b), 0.0f, 4.0f * std::cos(b)));
    m_scroll += dt * m_scrollRate;

    const Vector3D camera = *engine->GetCameraPos();
    // Only q0 decides the wrap, and the whole quad shifts with it, so its shape is kept.
    const Vector3D shift(Recentre(m_q[0].x - camera.x), 0.0f, Recentre(m_q[0].z - camera.z));
    for (SVertex& q : m_q) Move(q, shift);

    // Broadside to the camera.
    const Vector3D f = engine->GetMatrix(CEngine::MATRIX_VIEW)->GetZAxis();
    const float flat = std::sqrt(f.x * f.x + f.z * f.z);
    // Looking straight up or down leaves no horizontal forward direction, and the quad's width
    // then collapses to its centre.
    const float fx = flat < 1e-10f ? 0.0f : f.x / flat, fz = flat < 1e-10f ? 0.0f : f.z / flat;
    const float px = -fz * m_size / 2.0f, pz = fx * m_size / 2.0f;
    // Each edge keeps its midpoint and height and is laid along the perpendicular to the view's
    // horizontal forward direction, half a size on each side.
    const auto face = [px, pz](SVertex& minus, SVertex& plus) {
        const float cx = (minus.x + plus.x) / 2.0f, cz = (minus.z + plus.z) / 2.0f;
        minus.x = cx - px;
        minus.z = cz - pz;
        plus.x = cx + px;
        plus.z = cz + pz;
    };
    face(m_q[0], m_q[1]);
    face(m_q[3], m_q[2]);

    const Vector3D step = m_direction * (kFallSpeed * dt);
    // The lower edge falls along the start-to-end direction until it reaches m_end.y, and is
    // clamped there; once down it stays pinned at that height.
    if (m_q[2].y > m_end.y) {
        for (int i : {2, 3}) {
            Move(m_q[i], step);
            m_q[i].y = std::max(m_q[i].y, m_end.y);
        }
    } else {
        m_q[2].y = m_q[3].y = m_end.y;
    }
    if (m_life < 1.0f) {
        Move(m_q[0], step);
        Move(m_q[1], step);
        // Once the upper edge passes below the end height, the drop's life ends at once.
        if (m_q[0].y < m_end.y || m_q[1].y < m_end.y) m_life = 0.0f;
    }

    // v comes from height over size plus the scroll, so the texture keeps its world scale while
    // the sheet lengthens.
    const float upper = m_q[0].y / m_size + m_scroll, lower = m_q[2].y / m_size + m_scroll;
    for (int i = 0; i < 4; ++i) m_q[i].v = i < 2 ? upper : lower;
}

bool CRainDrop::GetSplashPoint(Vector3D& out) const {
    // Only q2 is tested; the lower edge counts as landed once q2 is at or below the end height.
    if (m_q[2].y > m_end.y) return false;
    const Vector3D q2 = Position(m_q[2]), q3 = Position(m_q[3]);
    // A random point between the two lower corners.
    out = q2 + (q3 - q2) * Random256();
    out.y += kBelowGround;
    return true;
}
