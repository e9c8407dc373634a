// A collision shape of the kit: the Bullet shape bodies use (a primitive, the primitive placed by its
// offset, or a compound), the closed meshes that stand for its convex parts, its volume, and for a
// triangle collision its triangles with their face attributes. Shapes are shared by reference count:
// the creator holds one reference, every body and compound another.
#pragma once

#include <memory>
#include <vector>

#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include "platform/physics/vyxKitPolyhedron.h"
#include "platform/physics/vyxKitTreeBvh.h"

namespace vyxPlatform::physics {

class CKitShape {
public:
    enum EKind { kConvex, kCompound, kTree };

    CKitShape(EKind kind) : m_kind(kind) {}
    ~CKitShape();
    CKitShape(const CKitShape&) = delete;
    CKitShape& operator=(const CKitShape&) = delete;

    // A convex primitive placed by `offset` (in body space); the parts' meshes are given unplaced.
    static CKitShape* Convex(btCollisionShape* primitive, const btTransform& offset, CKitPolyhedron mesh, btScalar volume);
    static CKitShape* Compound(int count, CKitShape* const* shapes);
    static CKitShape* Tree();

    void AddRef() { ++m_refs; }
    // Deletes the shape at the last reference.
    void Release();

    EKind Kind() const { return m_kind; }
    btCollisionShape* Collision() const { return m_collision; }
    // A convex shape's primitive and the offset that places it in body space (identity when unplaced).
    btCollisionShape* Primitive() const { return m_primitive.get(); }
    const btTransform& Offset() const { return m_offset; }
    bool IsPlaced() const { return m_kind == kConvex && m_collision != m_primitive.get(); }
    // Convex parts in body space.
    const std::vector<CKitPolyhedron>& Parts() const { return m_parts; }
    btScalar Volume() const { return m_volume; }
    btScalar MeshVolume() const { return m_meshVolume; }

    // Triangle collision.
    void BeginBuild();
    void AddTriangle(const btVector3& a, const btVector3& b, const btVector3& c, int attribute);
    // Nine coordinates, corner after corner.
    void AddTriangle(const float* corners, int attribute);
    // A tree's nodes and subtree headers as a stream stored them.
    struct SStoredTree {
        const std::uint8_t* nodes = nullptr;
        int nodeCount = 0;
        const std::uint8_t* headers = nullptr;
        int headerCount = 0;
    };
    // Makes the collision of the triangles added, with the tree built, or taken from `stored`; false
    // (an empty collision made) when the stored tree does not fit the triangles.
    bool EndBuild(const SStoredTree* stored = nullptr);
    // The triangle collision's tree; null without triangles.
    const CKitTreeBvh* TreeBvh() const { return m_bvh.get(); }
    int TriangleCount() const { return static_cast<int>(m_attributes.size()); }
    // The attribute of a triangle by index; 0 outside the list.
    int Attribute(int triangle) const {
        return triangle >= 0 && triangle < TriangleCount() ? m_attributes[static_cast<size_t>(triangle)] : 0;
    }
    const std::vector<float>& TreeVertices() const { return m_treeVertices; }
    const std::vector<int>& Attributes() const { return m_attributes; }
    void Bounds(const btTransform& t, btVector3& minimum, btVector3& maximum) const;

private:
    EKind m_kind;
    int m_refs = 1;
    btCollisionShape* m_collision = nullptr;
    std::unique_ptr<btCollisionShape> m_primitive;
    btTransform m_offset = btTransform::getIdentity();
    // The placed primitive: its own convex shape where collision only needs support points, a
    // one-child compound for boxes and hulls, whose faces the contact clipping reads.
    std::unique_ptr<btCollisionShape> m_placed;
    std::unique_ptr<btCompoundShape> m_compound;
    std::vector<CKitShape*> m_children;   // referenced parts of a compound
    std::vector<CKitPolyhedron> m_parts;
    btScalar m_volume = 0;
    btScalar m_meshVolume = 0;
    // Triangle collision: nine floats and one attribute per triangle.
    std::vector<float> m_treeVertices;
    std::vector<int> m_treeIndices;
    std::vector<int> m_attributes;
    std::unique_ptr<btTriangleIndexVertexArray> m_meshInterface;
    std::unique_ptr<CKitTreeBvh> m_bvh;   // the mesh shape's tree, owned here
};

}  // namespace vyxPlatform::physics
