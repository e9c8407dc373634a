/*
 * Builds ring-and-segment spheres and domes as separate arrays of positions, unit directions,
 * texture coordinates and 16-bit strip indices. Every array is filled through ForEachVertex in the
 * same ring-then-segment order, so entry i of one array belongs to entry i of the others. Radius,
 * scale and tessellation must be set before building. A tessellation with no segments, or with the
 * last ring before the first, gives empty arrays. Strip indices count from the first built ring,
 * not from ring 0.
 */
#include "environment/sky/vyxDomeBuilder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "math/vyxMathFunctions.h"

void CDomeBuilder::SetTessellation(int segments, int rings, int firstRing, int lastRing) {
    m_segments = segments;
    m_rings = rings;
    m_firstRing = firstRing;
    m_lastRing = lastRing;
}

int CDomeBuilder::GetVertexCount() const {
    // An empty or inverted range yields no vertices, and every builder then returns an empty
    // array; 16 segments over rings 0..16 give 17 x 16 = 272.
    if (m_segments <= 0 || m_lastRing < m_firstRing) return 0;
    return (m_lastRing - m_firstRing + 1) * m_segments;
}

kivMath::Vector3D CDomeBuilder::Unit(int ring, int segment) const {
    // With rings 0 every ring collapses onto the zenith; ring == rings is straight down.
    const float theta = m_rings > 0 ? static_cast<float>(ring) * std::numbers::pi_v<float> / static_cast<float>(m_rings) : 0.0f;
    const float phi = static_cast<float>(segment) * 2.0f * std::numbers::pi_v<float> / static_cast<float>(m_segments);
    // Y is up. At phi 0 the vertex points toward -z; segment 4 of 16 (phi = pi/2) points toward
    // +x.
    return kivMath::Vector3D(std::sin(phi) * std::sin(theta), std::cos(theta), -std::sin(theta) * std::cos(phi));
}

template <typename Fn>
void CDomeBuilder::ForEachVertex(Fn fn) const {
    // The same emptiness test as GetVertexCount, so each builder's length matches the reserved
    // count.
    if (GetVertexCount() == 0) return;
    for (int r = m_firstRing; r <= m_lastRing; ++r)
        for (int j = 0; j < m_segments; ++j) fn(r, j);
}

std::vector<kivMath::Vector3D> CDomeBuilder::BuildPositions() const {
    std::vector<kivMath::Vector3D> out;
    out.reserve(GetVertexCount());
    ForEachVertex([&](int r, int j) { out.push_back(kivMath::Modulate(Unit(r, j) * m_radius, m_scale)); });
    return out;
}

void CDomeBuilder::LowerRim(std::vector<kivMath::Vector3D>& positions, float by) const {
    const size_t ring = std::min(positions.size(), static_cast<size_t>(std::max(m_segments, 0)));
    // Relies on BuildPositions order, which puts the last ring's segments at the end; the size
    // bound above keeps the start index from underflowing.
    for (size_t i = positions.size() - ring; i < positions.size(); ++i) positions[i].y -= by;
}

std::vector<kivMath::Vector3D> CDomeBuilder::BuildDirections() const {
    std::vector<kivMath::Vector3D> out;
    out.reserve(GetVertexCount());
    // Normalised after the scale, so a squashed dome still gives unit vectors; the planet mesh
    // uses them as normals.
    ForEachVertex([&](int r, int j) { out.push_back(kivMath::Modulate(Unit(r, j), m_scale).GetNormalized()); });
    return out;
}

std::vector<std::pair<float, float>> CDomeBuilder::BuildTexCoords(bool fromFirstRing) const {
    std::vector<std::pair<float, float>> out;
    out.reserve(GetVertexCount());
    ForEachVertex([&](int r, int j) {
        // No seam vertex is duplicated, so u runs from 0 to (segments - 1) / segments and never
        // reaches 1.
        const float u = static_cast<float>(j) / static_cast<float>(m_segments);
        float v = 0.0f;
        if (fromFirstRing) {
            if (m_rings > 0) v = static_cast<float>(r) / static_cast<float>(m_rings);
        } else if (m_lastRing > 0) {
            // With first ring 0 and last ring 8, ring 8 gets v = 1.
            v = static_cast<float>(r - m_firstRing) / static_cast<float>(m_lastRing);
        }
        out.emplace_back(u, v);
    });
    return out;
}

std::vector<std::uint16_t> CDomeBuilder::BuildStripIndices(int mode) const {
    std::vector<std::uint16_t> out;
    const int s = m_segments;
    if (GetVertexCount() == 0) return out;
    // Each index is stored in 16 bits, so only the first 65536 vertices can be addressed.
    const auto add = [&out](int index) { out.push_back(static_cast<std::uint16_t>(index)); };
    // There is one band per pair of adjacent rings; upper and lower are the first vertices of the
    // two rings within the built arrays.
    for (int b = 0; b < m_lastRing - m_firstRing; ++b) {
        const int upper = b * s, lower = (b + 1) * s;
        if (mode == 1) {
            add(upper);
            add(lower);
            // j % s brings the last pair back to segment 0, closing the ring with s + 1 pairs per
            // band; bands follow one another with no extra indices.
            for (int j = 1; j <= s; ++j) {
                add(upper + j % s);
                add(lower + j % s);
            }
        } else {
            // From the second band on, repeating the previous last index and the new first one
            // makes zero-area triangles that join the bands.
            if (b > 0) {
                add(out.back());
                add(lower);
            }
            // Lower before upper, the opposite of mode 1, so the strip's triangles wind the other
            // way.
            add(lower);
            add(upper);
            for (int j = 1; j <= s; ++j) {
                add(lower + j % s);
                add(upper + j % s);
            }
        }
    }
    return out;
}
