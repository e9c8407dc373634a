/*
 * Lets Bullet collide a convex child shape moved by a body-space transform as one convex shape.
 * Support queries turn the direction into the child's space and place the child's answer back. The
 * bounding box comes from the composed transform, and inertia and margin are passed on to the
 * child. For capsules and spheres, the constructor precomputes placed core points, so that support
 * needs no call into the child.
 */
#include "platform/physics/vyxKitPlacedConvex.h"

#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

namespace vyxPlatform::physics {

CKitPlacedConvex::CKitPlacedConvex(btConvexShape* child, const btTransform& place) : m_child(child), m_place(place) {
    // The custom convex type sends Bullet's convex algorithms through these virtual support calls.
    m_shapeType = CUSTOM_CONVEX_SHAPE_TYPE;
    if (child->getShapeType() == CAPSULE_SHAPE_PROXYTYPE) {
        const auto* capsule = static_cast<const btCapsuleShape*>(child);
        btVector3 end(0, 0, 0);
        // E.g. up axis 1 and half-height 2 give the ends place((0, 2, 0)) and place((0, -2, 0)).
        end[capsule->getUpAxis()] = capsule->getHalfHeight();
        m_core[0] = place(end);
        m_core[1] = place(-end);
        m_coreCount = 2;
    } else if (child->getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
        // A sphere's core is its centre alone; its radius is the margin.
        m_core[0] = place.getOrigin();
        m_coreCount = 1;
    }
}

btVector3 CKitPlacedConvex::localGetSupportingVertexWithoutMargin(const btVector3& direction) const {
    // The capsule's first end wins a tie, as the capsule's own support does.
    if (m_coreCount == 2) return direction.dot(m_core[1]) > direction.dot(m_core[0]) ? m_core[1] : m_core[0];
    if (m_coreCount == 1) return m_core[0];
    // The child's farthest point along the direction turned into the child's space, placed back.
    return m_place(m_child->localGetSupportingVertexWithoutMargin(direction * m_place.getBasis()));
}

void CKitPlacedConvex::batchedUnitVectorGetSupportingVertexWithoutMargin(const btVector3* directions, btVector3* out,
                                                                         int count) const {
    for (int i = 0; i < count; ++i) out[i] = localGetSupportingVertexWithoutMargin(directions[i]);
}

void CKitPlacedConvex::getAabb(const btTransform& t, btVector3& minimum, btVector3& maximum) const {
    // The child's box under the body transform composed with the placement.
    m_child->getAabb(t * m_place, minimum, maximum);
}

void CKitPlacedConvex::calculateLocalInertia(btScalar mass, btVector3& inertia) const {
    m_child->calculateLocalInertia(mass, inertia);
}

// The margin lives on the child, where getMargin reads it back.
void CKitPlacedConvex::setMargin(btScalar margin) { m_child->setMargin(margin); }

}  // namespace vyxPlatform::physics
