// The level's static collision: a triangle collision of the kit built from an object's triangles,
// each face carrying its index + 1 as attribute and its face id in the level body's face table; or
// loaded from a cache file written by an earlier run. A cache file holds an int32 face count N, the
// N face ids, then the kit's self-checking triangle stream. A cache that does not check out in every
// part is rebuilt from the object and written again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "math/vyxVector3D.h"
#include "physics/vyxBodyData.h"
#include "platform/physics/vyxPhysicsKit.h"

class CEngineObject;
class CPhysicsWorld;

class CCollisionGeometry {
public:
    struct STriangle {
        Vector3D corners[3];
        std::int32_t id;
    };

    // Builds the world's level body. The object is used only when the cache cannot be read. False
    // (nothing built) without a readable cache and without an object that has triangles. The world
    // box becomes the level's box, its top far above the level and the water line.
    static bool Build(CPhysicsWorld* world, CEngineObject* object, const char* cacheFile, float border, bool subParts);

    // The object's triangles in world coordinates with their face ids (a model's are its triangle
    // indices).
    static std::vector<STriangle> Collect(CEngineObject* object);
    // The kit's triangle collision of the triangles (reversed corners, scene units to metres) and
    // their face records, with the 100 faces of the ring wall when border > 0.
    static vyxPlatform::physics::CKitShape* MakeShape(vyxPlatform::physics::CKitWorld* world,
                                                      const std::vector<STriangle>& triangles, float border,
                                                      std::vector<CBodyData::SFace>& faces);
    // The bytes of a cache file for the faces and their shape.
    static std::string CacheBytes(const std::vector<CBodyData::SFace>& faces,
                                  const vyxPlatform::physics::CKitShape* shape);
    // The shape and face records of a cache file's bytes; null (faces emptied) when anything in it
    // is wrong: the size, the count, a float, an attribute, the checksum.
    static vyxPlatform::physics::CKitShape* ReadCache(vyxPlatform::physics::CKitWorld* world, const std::uint8_t* data,
                                                      std::size_t size, std::vector<CBodyData::SFace>& faces);
};
