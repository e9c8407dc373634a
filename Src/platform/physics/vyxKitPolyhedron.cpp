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

namespace {
using SPoint = SKitPoint;

// The signed volume of the tetrahedron (0, a, b, c), points taken from the reference point on the
// plane, and its share of the moment (also about that point).
inline void AddTetrahedron(const SPoint& a, const SPoint& b, const SPoint& c, btScalar& volume, SPoint& moment) {
    const btScalar v = (a.x * (b.y * c.z - b.z * c.y) + a.y * (b.z * c.x - b.x * c.z) + a.z * (b.x * c.y - b.y * c.x)) *
                       (btScalar(1) / 6);
    volume += v;
    const btScalar w = v * btScalar(0.25);
    moment.x += (a.x + b.x + c.x) * w;
    moment.y += (a.y + b.y + c.y) * w;
    moment.z += (a.z + b.z + c.z) * w;
}

inline SPoint Between(const SPoint& a, const SPoint& b, btScalar t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
}  // namespace

void AddBelowPlane(const CKitPolyhedron& mesh, const btTransform& place, const btVector3& n, btScalar d,
                   std::vector<SKitPoint>& v, std::vector<btScalar>& s, SSubmerged& out) {
    const size_t count = mesh.vertices.size();
    // Points relative to a point on the plane: the cap of the cut lies in the plane and adds nothing
    // to the tetrahedra taken from there.
    const btVector3 r = n * -d;
    v.resize(count);
    s.resize(count);
    const btMatrix3x3& m = place.getBasis();
    const btVector3 o = place.getOrigin() - r;
    size_t below = 0;
    for (size_t i = 0; i < count; ++i) {
        const btVector3& p = mesh.vertices[i];
        v[i] = {m[0].x() * p.x() + m[0].y() * p.y() + m[0].z() * p.z() + o.x(),
                m[1].x() * p.x() + m[1].y() * p.y() + m[1].z() * p.z() + o.y(),
                m[2].x() * p.x() + m[2].y() * p.y() + m[2].z() * p.z() + o.z()};
        s[i] = n.x() * v[i].x + n.y() * v[i].y + n.z() * v[i].z;
        below += s[i] < 0;
    }
    if (below == 0) return;
    const auto at = [&v](int i) -> const SPoint& { return v[static_cast<size_t>(i)]; };
    btScalar volume = 0;
    SPoint moment{0, 0, 0}, cut{0, 0, 0};
    const int* t = mesh.triangles.data();
    const size_t corners = mesh.triangles.size();
    for (size_t k = 0; k + 2 < corners; k += 3) {
        const int i0 = t[k], i1 = t[k + 1], i2 = t[k + 2];
        const bool b0 = s[i0] < 0, b1 = s[i1] < 0, b2 = s[i2] < 0;
        if (!(b0 | b1 | b2)) continue;
        if (b0 & b1 & b2) {
            AddTetrahedron(at(i0), at(i1), at(i2), volume, moment);
            continue;
        }
        // Sutherland-Hodgman against the one plane: three or four corners stay, two of them on it.
        const int index[3] = {i0, i1, i2};
        SPoint poly[4];
        int kept = 0, crossing[2] = {0, 0}, crossings = 0;
        for (int c = 0; c < 3; ++c) {
            const int a = index[c], b = index[c == 2 ? 0 : c + 1];
            if (s[a] < 0) poly[kept++] = at(a);
            if ((s[a] < 0) != (s[b] < 0)) {
                crossing[crossings++ & 1] = kept;
                poly[kept++] = Between(at(a), at(b), s[a] / (s[a] - s[b]));
            }
        }
        for (int c = 1; c + 1 < kept; ++c) AddTetrahedron(poly[0], poly[c], poly[c + 1], volume, moment);
        // The edge the cut leaves on this face, in the face's own turning order.
        const bool inOrder = crossing[1] == crossing[0] + 1;
        const SPoint& p = poly[inOrder ? crossing[0] : crossing[1]];
        const SPoint& q = poly[inOrder ? crossing[1] : crossing[0]];
        cut.x += p.y * q.z - p.z * q.y;
        cut.y += p.z * q.x - p.x * q.z;
        cut.z += p.x * q.y - p.y * q.x;
    }
    // Back from the point on the plane.
    out.volume += volume;
    out.moment += btVector3(moment.x, moment.y, moment.z) + r * volume;
    out.cut += btVector3(cut.x, cut.y, cut.z);
}

}  // namespace vyxPlatform::physics
