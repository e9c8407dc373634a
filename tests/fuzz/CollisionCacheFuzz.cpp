// Collision cache files: the face ids and the kit's triangle stream read back, and when they check
// out, a ray cast into the level they make.
#include <cstdint>
#include <vector>

#include "physics/vyxCollisionGeometry.h"
#include "platform/physics/vyxPhysicsKit.h"

namespace kit = vyxPlatform::physics;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kit::CKitWorld* world = kit::CreateWorld();
    std::vector<CBodyData::SFace> faces;
    if (kit::CKitShape* shape = CCollisionGeometry::ReadCache(world, data, size, faces)) {
        const float from[3] = {-1000, 1000, -1000}, to[3] = {1000, -1000, 1000};
        float normal[3];
        int attribute = 0;
        kit::ShapeRayCast(shape, from, to, normal, &attribute);
        kit::CKitBody* body = kit::CreateBody(world, shape);
        kit::ReleaseShape(world, shape);
        kit::DestroyBody(world, body);
    }
    kit::DestroyWorld(world);
    return 0;
}
