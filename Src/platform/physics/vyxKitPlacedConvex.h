// A convex shape placed by a transform in body space. Collision sees the placed shape itself: a
// one-child compound would run Bullet's compound pass around every pair the body is in.
#pragma once

#include <BulletCollision/CollisionShapes/btConvexInternalShape.h>
#include <LinearMath/btTransform.h>

namespace vyxPlatform::physics {

ATTRIBUTE_ALIGNED16(class) CKitPlacedConvex : public btConvexInternalShape {
public:
    BT_DECLARE_ALIGNED_ALLOCATOR();

    // The child stays the caller's; its margin is the placed shape's.
    CKitPlacedConvex(btConvexShape* child, const btTransform& place);

    btVector3 localGetSupportingVertexWithoutMargin(const btVector3& direction) const override;
    void batchedUnitVectorGetSupportingVertexWithoutMargin(const btVector3* directions, btVector3* out,
                                                           int count) const override;
    void getAabb(const btTransform& t, btVector3& minimum, btVector3& maximum) const override;
    void calculateLocalInertia(btScalar mass, btVector3& inertia) const override;
    void setMargin(btScalar margin) override;
    btScalar getMargin() const override { return m_child->getMargin(); }
    const char* getName() const override { return "KitPlacedConvex"; }

private:
    btConvexShape* m_child;
    btTransform m_place;
    // A capsule's or a sphere's core (its margin is its radius) as placed points: the farthest of
    // them is the support point, without a call into the child.
    btVector3 m_core[2];
    int m_coreCount = 0;
};

}  // namespace vyxPlatform::physics
