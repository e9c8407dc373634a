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
    bound = SBound();
}

void CKitPolyhedron::Seal() {
    bound = SBound();
    if (vertices.empty()) return;
    btVector3 lo = vertices[0], hi = lo;
    for (const btVector3& v : vertices) {
        lo.setMin(v);
        hi.setMax(v);
    }
    bound.centre = (lo + hi) * btScalar(0.5);
    btScalar radius2 = 0;
    for (const btVector3& v : vertices) radius2 = std::max(radius2, (v - bound.centre).length2());
    bound.radius = std::sqrt(radius2);
    // The tetrahedra from the centre: their volumes and, weighted by them, their centroids.
    btVector3 moment(0, 0, 0);
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        const btVector3 a = vertices[triangles[i]] - bound.centre, b = vertices[triangles[i + 1]] - bound.centre,
                        c = vertices[triangles[i + 2]] - bound.centre;
        const btScalar v = a.dot(b.cross(c)) / 6;
        bound.volume += v;
        moment += (a + b + c) * (v / 4);
    }
    bound.centroid = bound.centre + (bound.volume != 0 ? moment / bound.volume : btVector3(0, 0, 0));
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

inline void AddCross(const SPoint& p, const SPoint& q, SPoint& cut) {
    cut.x += p.y * q.z - p.z * q.y;
    cut.y += p.z * q.x - p.x * q.z;
    cut.z += p.x * q.y - p.y * q.x;
}

// Where the edge from a (under the plane, at distance sa) to b (above it, at sb) meets the plane.
inline SPoint Crossing(const SPoint& a, const SPoint& b, btScalar sa, btScalar sb) {
    const btScalar t = sa / (sa - sb);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

struct SClip {
    const SPoint* v;
    const btScalar* s;
    btScalar volume = 0;
    SPoint moment{0, 0, 0}, cut{0, 0, 0};

    // A face (a, b, c) with a alone under the plane: the corner's tetrahedron, and the edge the cut
    // leaves on the face, in the face's own turning order.
    void One(int a, int b, int c) {
        const SPoint p = Crossing(v[a], v[b], s[a], s[b]), q = Crossing(v[a], v[c], s[a], s[c]);
        AddTetrahedron(v[a], p, q, volume, moment);
        AddCross(p, q, cut);
    }
    // A face (a, b, c) with c alone above it: the quad a, b and the two crossings.
    void Two(int a, int b, int c) {
        const SPoint p = Crossing(v[b], v[c], s[b], s[c]), q = Crossing(v[a], v[c], s[a], s[c]);
        AddTetrahedron(v[a], v[b], p, volume, moment);
        AddTetrahedron(v[a], p, q, volume, moment);
        AddCross(p, q, cut);
    }
};
}  // namespace

void AddBelowPlane(const CKitPolyhedron& mesh, const btTransform& place, const btVector3& n, btScalar d,
                   std::vector<SKitPoint>& v, std::vector<btScalar>& s, SSubmerged& out) {
    const btMatrix3x3& basis = place.getBasis();
    const CKitPolyhedron::SBound& bound = mesh.bound;
    if (bound.radius >= 0) {
        const btScalar height = n.dot(place(bound.centre)) + d;
        if (height >= bound.radius) return;
        if (height < -bound.radius) {
            out.volume += bound.volume;
            out.moment += place(bound.centroid) * bound.volume;
            return;
        }
    }
    // The mesh is clipped in its own space, its points taken from the foot of its origin on the plane:
    // the cap of the cut lies in the plane and adds nothing to the tetrahedra taken from there, and
    // the points stay as small as the mesh.
    const btVector3 m = n * basis;
    const btScalar k = n.dot(place.getOrigin()) + d;
    const btVector3 lift = m * k;
    const size_t count = mesh.vertices.size();
    v.resize(count);
    s.resize(count);
    size_t below = 0;
    for (size_t i = 0; i < count; ++i) {
        const btVector3& p = mesh.vertices[i];
        v[i] = {p.x() + lift.x(), p.y() + lift.y(), p.z() + lift.z()};
        s[i] = m.x() * p.x() + m.y() * p.y() + m.z() * p.z() + k;
        below += s[i] < 0;
    }
    if (below == 0) return;
    SClip clip{v.data(), s.data()};
    const int* t = mesh.triangles.data();
    const size_t corners = mesh.triangles.size();
    for (size_t j = 0; j + 2 < corners; j += 3) {
        const int i0 = t[j], i1 = t[j + 1], i2 = t[j + 2];
        switch ((s[i0] < 0) | (s[i1] < 0) << 1 | (s[i2] < 0) << 2) {
            case 0: break;
            case 1: clip.One(i0, i1, i2); break;
            case 2: clip.One(i1, i2, i0); break;
            case 4: clip.One(i2, i0, i1); break;
            case 3: clip.Two(i0, i1, i2); break;
            case 6: clip.Two(i1, i2, i0); break;
            case 5: clip.Two(i2, i0, i1); break;
            default: AddTetrahedron(v[i0], v[i1], v[i2], clip.volume, clip.moment); break;
        }
    }
    // Back to the world, from the foot.
    const btVector3 foot = place.getOrigin() - n * k;
    out.volume += clip.volume;
    out.moment += basis * btVector3(clip.moment.x, clip.moment.y, clip.moment.z) + foot * clip.volume;
    out.cut += basis * btVector3(clip.cut.x, clip.cut.y, clip.cut.z);
}

}  // namespace vyxPlatform::physics
