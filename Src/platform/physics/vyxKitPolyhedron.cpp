#include "platform/physics/vyxKitPolyhedron.h"

#include <algorithm>
#include <cmath>

namespace vyxPlatform::physics {

btScalar CKitPolyhedron::Volume() const {
    btScalar v = 0;
    for (size_t i = 0; i + 2 < triangles.size(); i += 3)
        v += vertices[triangles[i]].dot(vertices[triangles[i + 1]].cross(vertices[triangles[i + 2]]));
    return v / 6;
}

void CKitPolyhedron::Orient() {
    if (Volume() >= 0) return;
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) std::swap(triangles[i + 1], triangles[i + 2]);
}

void CKitPolyhedron::Transform(const btTransform& t) {
    for (btVector3& v : vertices) v = t * v;
}

CKitPolyhedron CKitPolyhedron::Box(const btVector3& h) {
    CKitPolyhedron p;
    for (int i = 0; i < 8; ++i)
        p.vertices.emplace_back(i & 1 ? h.x() : -h.x(), i & 2 ? h.y() : -h.y(), i & 4 ? h.z() : -h.z());
    // Two triangles per face, each face's corners listed counter-clockwise from outside.
    static const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (const auto& f : faces) p.triangles.insert(p.triangles.end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
    p.Orient();
    return p;
}

CKitPolyhedron CKitPolyhedron::Lathe(const std::vector<std::pair<btScalar, btScalar>>& profile, int slices,
                                     btScalar scaleY, btScalar scaleZ) {
    CKitPolyhedron p;
    const int rings = static_cast<int>(profile.size()) - 2;
    if (rings < 1 || slices < 3) return p;
    p.vertices.emplace_back(profile.front().first, 0, 0);
    for (int r = 1; r <= rings; ++r)
        for (int s = 0; s < slices; ++s) {
            const btScalar a = SIMD_2_PI * static_cast<btScalar>(s) / static_cast<btScalar>(slices);
            const btScalar radius = profile[r].second;
            p.vertices.emplace_back(profile[r].first, std::cos(a) * radius * scaleY, std::sin(a) * radius * scaleZ);
        }
    const int last = static_cast<int>(p.vertices.size());
    p.vertices.emplace_back(profile.back().first, 0, 0);
    const auto at = [slices](int ring, int s) { return 1 + (ring - 1) * slices + (s % slices); };
    for (int s = 0; s < slices; ++s) {
        p.triangles.insert(p.triangles.end(), {0, at(1, s + 1), at(1, s)});
        p.triangles.insert(p.triangles.end(), {last, at(rings, s), at(rings, s + 1)});
        for (int r = 1; r < rings; ++r) {
            p.triangles.insert(p.triangles.end(), {at(r, s), at(r, s + 1), at(r + 1, s + 1)});
            p.triangles.insert(p.triangles.end(), {at(r, s), at(r + 1, s + 1), at(r + 1, s)});
        }
    }
    p.Orient();
    return p;
}

namespace {
constexpr int kSlices = 16;
constexpr int kStacks = 10;

// A half circle of radius r from +x to -x, shifted by `shiftPositive` on its +x half and by
// `shiftNegative` on its -x half (the equator ring is kept on both sides).
std::vector<std::pair<btScalar, btScalar>> RoundProfile(btScalar r, btScalar shiftPositive, btScalar shiftNegative) {
    std::vector<std::pair<btScalar, btScalar>> profile;
    for (int i = 0; i <= kStacks; ++i) {
        const btScalar a = SIMD_PI * static_cast<btScalar>(i) / kStacks;
        const btScalar x = std::cos(a) * r;
        const btScalar radius = std::sin(a) * r;
        if (i * 2 == kStacks && shiftPositive != shiftNegative) profile.emplace_back(x + shiftPositive, radius);
        profile.emplace_back(x + (i * 2 < kStacks ? shiftPositive : shiftNegative), radius);
    }
    profile.front().second = profile.back().second = 0;
    return profile;
}
}  // namespace

CKitPolyhedron CKitPolyhedron::Ellipsoid(btScalar rx, btScalar ry, btScalar rz) {
    auto profile = RoundProfile(rx, 0, 0);
    // The profile's radius is rx; scale it to ry and rz.
    const btScalar unit = rx > 0 ? rx : 1;
    return Lathe(profile, kSlices, ry / unit, rz / unit);
}

CKitPolyhedron CKitPolyhedron::Capsule(btScalar radius, btScalar length) {
    const btScalar half = std::max<btScalar>(length / 2 - radius, 0);
    return Lathe(RoundProfile(radius, half, -half), kSlices);
}

CKitPolyhedron CKitPolyhedron::Cylinder(btScalar radius, btScalar length) {
    const btScalar h = length / 2;
    return Lathe({{h, 0}, {h, radius}, {-h, radius}, {-h, 0}}, kSlices);
}

SSubmerged ClipBelowPlane(const std::vector<btVector3>& v, const std::vector<int>& triangles, const btVector3& n,
                          btScalar d) {
    SSubmerged out;
    // Tetrahedra from a point on the plane: the cap of the cut lies in the plane and adds nothing.
    const btVector3 r = n * -d;
    btVector3 moment(0, 0, 0);
    const auto add = [&](const btVector3& a, const btVector3& b, const btVector3& c) {
        const btScalar vol = (a - r).dot((b - r).cross(c - r)) / 6;
        out.volume += vol;
        moment += (r + a + b + c) * (vol / 4);
    };
    btVector3 poly[4];
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const btVector3* p[3] = {&v[triangles[t]], &v[triangles[t + 1]], &v[triangles[t + 2]]};
        btScalar s[3];
        int below = 0;
        for (int k = 0; k < 3; ++k) {
            s[k] = n.dot(*p[k]) + d;
            below += s[k] < 0;
        }
        if (below == 0) continue;
        if (below == 3) {
            add(*p[0], *p[1], *p[2]);
            continue;
        }
        // Sutherland-Hodgman against one plane: at most four corners.
        int count = 0;
        for (int k = 0; k < 3; ++k) {
            const int j = (k + 1) % 3;
            if (s[k] < 0) poly[count++] = *p[k];
            if ((s[k] < 0) != (s[j] < 0)) poly[count++] = p[k]->lerp(*p[j], s[k] / (s[k] - s[j]));
        }
        for (int k = 1; k + 1 < count; ++k) add(poly[0], poly[k], poly[k + 1]);
    }
    if (out.volume > SIMD_EPSILON) out.centroid = moment / out.volume;
    else out.volume = 0;
    return out;
}

}  // namespace vyxPlatform::physics
