// One falling sheet of rain: a quad whose lower edge falls from its spawn point to where it meets the
// ground, turned toward the camera, its texture scrolling; during its last second the upper edge
// follows down.
#pragma once

#include "engine/vyxSortedTriangles.h"
#include "math/vyxVector3D.h"

class CEngine;

class CRainDrop {
public:
    using SVertex = CSortedTriangles::SVertex;
    // Both edges fall this fast, in units a second.
    static constexpr float kFallSpeed = 5000.0f;
    // Drops stay within this distance of the camera in x and z.
    static constexpr float kHalfPeriod = 1500.0f;
    // A drop's sheet ends this far under the ground it meets, out of sight; its splash is raised
    // back by as much, onto the surface.
    static constexpr float kBelowGround = 1000.0f;

    CRainDrop(const Vector3D& start, const Vector3D& end, float size, float scrollRate, float life);

    void Update(CEngine* engine);
    // Where the drop splashes: false while it still falls; else a point on its lower edge, back at
    // the surface it hit.
    bool GetSplashPoint(Vector3D& out) const;

    // q0 and q1 the upper edge, q2 and q3 the lower edge.
    const SVertex* GetVertices() const { return m_q; }
    float GetLife() const { return m_life; }
    float GetScroll() const { return m_scroll; }
    float GetSize() const { return m_size; }
    const Vector3D& GetStart() const { return m_start; }
    const Vector3D& GetEnd() const { return m_end; }

private:
    SVertex m_q[4];
    float m_scrollRate;
    float m_life;
    float m_scroll = 0.0f;
    float m_size;
    Vector3D m_start;
    Vector3D m_end;
    Vector3D m_direction;
};
