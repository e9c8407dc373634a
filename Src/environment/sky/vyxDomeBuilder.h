// Sphere and dome meshes of rings and segments: the sky dome, the cloud dome and the planet sphere.
// Vertices run ring by ring from the first ring to the last one inclusive, and within a ring segment
// by segment; ring r stands at the zenith angle r x pi / rings.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "math/vyxVector3D.h"

class CDomeBuilder {
public:
    CDomeBuilder() = default;
    virtual ~CDomeBuilder() = default;

    void SetRadius(float radius) { m_radius = radius; }
    void SetScale(const kivMath::Vector3D& scale) { m_scale = scale; }
    void SetTessellation(int segments, int rings, int firstRing, int lastRing);

    int GetVertexCount() const;
    std::vector<kivMath::Vector3D> BuildPositions() const;
    // Moves the last ring's positions down by `by` (the rim under the water's full reflection).
    void LowerRim(std::vector<kivMath::Vector3D>& positions, float by) const;
    std::vector<kivMath::Vector3D> BuildDirections() const;
    // u = segment / segments; v = the zenith angle / pi (from the first ring on), else ring / last ring.
    std::vector<std::pair<float, float>> BuildTexCoords(bool fromFirstRing) const;
    // One triangle strip over every band of rings: mode 1 for the sky (seams as degenerate
    // triangles), mode 0 for the planet sphere (bands joined by repeated indices).
    std::vector<std::uint16_t> BuildStripIndices(int mode) const;

private:
    // The unit vector of ring r, segment j, before the scale.
    kivMath::Vector3D Unit(int ring, int segment) const;
    template <typename Fn>
    void ForEachVertex(Fn fn) const;

    float m_radius = 0.0f;
    kivMath::Vector3D m_scale{1.0f, 1.0f, 1.0f};
    int m_segments = 0;
    int m_rings = 0;
    int m_firstRing = 0;
    int m_lastRing = 0;
};
