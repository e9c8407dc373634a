/*
 * Gives the physics world its static level body. Build first tries the cache file through
 * ReadCache. When the file is absent or rejected, it collects the object's triangles, builds a kit
 * tree collision with MakeShape (with an optional ring wall) and writes a new cache from
 * CacheBytes. In both paths the n-th face of the shape carries attribute n, which indexes
 * faces[n-1]. The world size is then set from the shape's box with extra headroom, and the shape
 * and face table are handed to the world.
 */
#include "physics/vyxCollisionGeometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "content/models/vyxPMObject.h"
#include "engine/vyxEngineObject.h"
#include "engine/vyxLog.h"
#include "files/vyxByteCursor.h"
#include "files/vyxVirtualFile.h"
#include "physics/vyxPhysicsWorld.h"
#include "platform/system/vyxAtomicFile.h"

namespace kit = vyxPlatform::physics;

namespace {

// Each step adds two triangles, so the wall has 100 faces.
constexpr int kWallSteps = 50;
// The world box reaches this far (metres) above the level or the water line, whichever is higher:
// bodies thrown up or bobbing out of the water fall back, only those truly gone are frozen.
constexpr float kHeadroom = 1000.0f;

// Serialization sink: `handle` is the std::string that CacheBytes fills.
void Append(void* handle, const void* data, std::size_t size) {
    static_cast<std::string*>(handle)->append(static_cast<const char*>(data), size);
}

// Deserialization source: `handle` is ReadCache's cursor, and Copy's result tells the kit whether
// the bytes were there.
bool Take(void* handle, void* buffer, std::size_t size) { return static_cast<CByteCursor*>(handle)->Copy(buffer, size); }

// Little-endian with the low byte first, so 258 is written as the bytes 2, 1, 0, 0.
void PutI32(std::string& out, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(u >> (8 * i)));
}

std::int32_t GetI32(const std::uint8_t* at) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
                                     static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24);
}

}  // namespace

// A null object gives no triangles, which makes Build fail unless the cache was usable.
std::vector<CCollisionGeometry::STriangle> CCollisionGeometry::Collect(CEngineObject* object) {
    std::vector<STriangle> triangles;
    if (!object) return triangles;
    // A model's ids are its triangle numbers, a scene's (sub-mesh << 16) | face.
    CEngineObject::TriangleCollector collector = [&triangles](const float* c, std::uint32_t id) {
        STriangle t;
        for (int k = 0; k < 3; ++k) t.corners[k] = Vector3D(c[k * 3], c[k * 3 + 1], c[k * 3 + 2]);
        // The uint32 id is stored as int32, so a scene id with the high bit set becomes negative.
        t.id = static_cast<std::int32_t>(id);
        triangles.push_back(t);
    };
    object->EnumTriangles(&collector, nullptr);
    return triangles;
}

kit::CKitShape* CCollisionGeometry::MakeShape(kit::CKitWorld* world, const std::vector<STriangle>& triangles,
                                              float border, std::vector<CBodyData::SFace>& faces) {
    faces.clear();
    kit::CKitShape* shape = kit::CreateTreeCollision(world);
    kit::TreeCollisionBeginBuild(shape);
    Vector3D lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const STriangle& t : triangles) {
        float v[9];
        for (int k = 0; k < 3; ++k) {
            // Corners are taken in the order 2, 1, 0, which reverses the winding. They are scaled
            // by 0.01 into metres, e.g. 250 becomes 2.5, and the box is kept in metres too.
            const Vector3D p = t.corners[2 - k] * 0.01f;
            v[k * 3] = p.x;
            v[k * 3 + 1] = p.y;
            v[k * 3 + 2] = p.z;
            lo = Vector3D(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = Vector3D(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
        faces.push_back({t.id, 0});
        // faces.size() after the push is the face's index + 1, so the first face gets attribute 1;
        // 12 is the stride of one corner (three floats).
        kit::TreeCollisionAddFace(shape, 3, v, 12, static_cast<int>(faces.size()));
    }
    // Only the sign of border matters here; its size is not used.
    if (border > 0 && !triangles.empty()) {
        // A ring wall inside the level's edge keeps bodies from leaving it.
        const Vector3D c = (lo + hi) * 0.5f, e = (hi - lo) * 0.5f;
        // Radii are the half extents minus 10 m, e.g. a box 100 m wide gives rx 40. The wall runs
        // from 1 m below the lowest point up to y = 2 whatever the level's height.
        const float rx = e.x - 10.0f, rz = e.z - 10.0f, bottom = lo.y - 1.0f, top = 2.0f;
        const float step = 2.0f * 3.14159265358979f / kWallSteps;
        for (int i = 0; i < kWallSteps; ++i) {
            const float a = static_cast<float>(i) * step, b = a + step;
            const float ax = rx * std::sin(a) + c.x, az = rz * std::cos(a) + c.z;
            const float bx = rx * std::sin(b) + c.x, bz = rz * std::cos(b) + c.z;
            // The two triangles close the quad between the angles a and b.
            const float quad[2][9] = {{ax, bottom, az, bx, top, bz, bx, bottom, bz},
                                      {ax, bottom, az, ax, top, az, bx, top, bz}};
            for (const float* v : quad) {
                // Wall faces get their own index as face id, e.g. after 1000 level triangles the
                // first wall face has id 1000 and attribute 1001.
                faces.push_back({static_cast<std::int32_t>(faces.size()), 0});
                kit::TreeCollisionAddFace(shape, 3, v, 12, static_cast<int>(faces.size()));
            }
        }
    }
    kit::TreeCollisionEndBuild(shape, false);
    return shape;
}

// Only the face ids are stored; the second field of each record is written back as 0 on load.
std::string CCollisionGeometry::CacheBytes(const std::vector<CBodyData::SFace>& faces, const kit::CKitShape* shape) {
    std::string out;
    PutI32(out, static_cast<std::int32_t>(faces.size()));
    for (const CBodyData::SFace& f : faces) PutI32(out, f.id);
    kit::TreeCollisionSerialize(shape, Append, &out);
    return out;
}

kit::CKitShape* CCollisionGeometry::ReadCache(kit::CKitWorld* world, const std::uint8_t* data, std::size_t size,
                                              std::vector<CBodyData::SFace>& faces) {
    faces.clear();
    CByteCursor cursor(data, size);
    const std::uint8_t* head = cursor.Take(4);
    if (!head) return nullptr;
    const std::int32_t count = GetI32(head);
    // A count of zero or less, or fewer than count four-byte ids left in the bytes, rejects the
    // cache.
    if (count <= 0 || !cursor.Has(4, static_cast<std::size_t>(count))) return nullptr;
    const std::uint8_t* ids = cursor.Take(4 * static_cast<std::size_t>(count));
    // The kit reads from the same cursor right after the ids, which lets the check below see any
    // trailing bytes.
    kit::CKitShape* shape = kit::CreateTreeCollisionFromSerialization(world, Take, &cursor);
    int lo = 0, hi = 0;
    if (shape) kit::TreeCollisionAttributeRange(shape, &lo, &hi);
    // Every face must have its record, every attribute a face, and nothing may follow the stream.
    if (!shape || cursor.Remaining() != 0 || kit::TreeCollisionFaceCount(shape) != count || lo < 1 || hi > count) {
        // A shape that was read but failed the checks is released, not returned.
        if (shape) kit::ReleaseShape(world, shape);
        return nullptr;
    }
    faces.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) faces.push_back({GetI32(ids + 4 * i), 0});
    return shape;
}

bool CCollisionGeometry::Build(CPhysicsWorld* world, CEngineObject* object, const char* cacheFile, float border,
                               bool subParts) {
    // The level's body data has no owner object.
    auto data = std::make_unique<CBodyData>(nullptr);
    kit::CKitShape* shape = nullptr;
    vyxLib::EntryBytes bytes;
    bool damaged = false;
    // A file that is missing or unreadable is not counted as damaged; only bytes that were read
    // and then rejected are.
    if (cacheFile && CVirtualFile::ReadWhole(cacheFile, bytes)) {
        vyxLib::LogPrint("loading collision from '%s'", cacheFile);
        // On failure ReadCache leaves data->faces empty, and MakeShape clears it again anyway.
        shape = ReadCache(world->Kit(), bytes.data(), bytes.size(), data->faces);
        damaged = !shape;
    }
    if (!shape) {
        const std::vector<STriangle> triangles = Collect(object);
        if (triangles.empty()) {
            if (damaged)
                vyxLib::LogPrint("collision cache '%s' is damaged and no object has triangles to rebuild it: the "
                                 "level has no collision",
                                 cacheFile);
            // No level body is built and the world size is left unchanged.
            return false;
        }
        if (damaged) vyxLib::LogPrint("collision cache '%s' is damaged: rebuilding it", cacheFile);
        vyxLib::LogPrint("geometry: %d triangles", static_cast<int>(triangles.size()));
        shape = MakeShape(world->Kit(), triangles, border, data->faces);
        // The new cache is written whenever a file name was given; the result of the write is not
        // checked.
        if (cacheFile) vyxPlatform::CAtomicFile::Write(cacheFile, CacheBytes(data->faces, shape));
    }
    if (subParts) data->BuildSubParts();
    const Matrix4D identity(1.0f);
    Vector3D lo, hi;
    // The box is taken with an identity matrix, so it is the shape's own box in metres.
    kit::ShapeBoundingBox(shape, identity.Data(), &lo.x, &hi.x);
    // The top becomes max(top, 0) + 1000, e.g. a top at -5 m gives 1000 and one at 30 m gives
    // 1030.
    hi.y = std::max(hi.y, 0.0f) + kHeadroom;
    kit::SetWorldSize(world->Kit(), &lo.x, &hi.x);
    // The world takes over ownership of the body data.
    world->SetLevel(shape, std::move(data));
    return true;
}
