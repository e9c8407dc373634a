#include "platform/physics/vyxKitShape.h"

#include <numeric>

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <BulletCollision/CollisionShapes/btPolyhedralConvexShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include "platform/physics/vyxKitPlacedConvex.h"

namespace vyxPlatform::physics {

namespace {
// Boxes and hulls given their faces: contacts between two of them are clipped face to face.
bool HasFaces(const btCollisionShape* primitive) {
    return primitive->isPolyhedral() && static_cast<const btPolyhedralConvexShape*>(primitive)->getConvexPolyhedron();
}
}  // namespace

CKitShape::~CKitShape() {
    // Bullet's shapes first: the compound and the mesh shape point into the parts below them.
    if (m_collision != m_primitive.get() && m_collision != m_compound.get() && m_collision != m_placed.get())
        delete m_collision;
    m_compound.reset();
    m_placed.reset();
    m_primitive.reset();
    for (CKitShape* child : m_children) child->Release();
}

void CKitShape::Release() {
    if (--m_refs <= 0) delete this;
}

CKitShape* CKitShape::Convex(btCollisionShape* primitive, const btTransform& offset, CKitPolyhedron mesh,
                             btScalar volume) {
    auto* shape = new CKitShape(kConvex);
    shape->m_primitive.reset(primitive);
    const bool placed = !(offset.getBasis() == btMatrix3x3::getIdentity()) || !offset.getOrigin().fuzzyZero();
    if (!placed) {
        shape->m_collision = primitive;
    } else if (HasFaces(primitive)) {
        shape->m_offset = offset;
        shape->m_compound = std::make_unique<btCompoundShape>(false, 1);
        shape->m_compound->addChildShape(offset, primitive);
        shape->m_collision = shape->m_compound.get();
    } else {
        shape->m_offset = offset;
        shape->m_placed = std::make_unique<CKitPlacedConvex>(static_cast<btConvexShape*>(primitive), offset);
        shape->m_collision = shape->m_placed.get();
    }
    mesh.Transform(offset);
    mesh.Seal();
    shape->m_meshVolume = mesh.Volume();
    shape->m_parts.push_back(std::move(mesh));
    shape->m_volume = volume;
    return shape;
}

CKitShape* CKitShape::Compound(int count, CKitShape* const* shapes) {
    auto* shape = new CKitShape(kCompound);
    shape->m_compound = std::make_unique<btCompoundShape>(true, count);
    for (int i = 0; i < count; ++i) {
        CKitShape* part = shapes[i];
        if (!part || part->m_kind == kTree) continue;
        part->AddRef();
        shape->m_children.push_back(part);
        // A convex part goes in as its primitive at its placement.
        if (part->m_kind == kConvex)
            shape->m_compound->addChildShape(part->m_offset, part->m_primitive.get());
        else
            shape->m_compound->addChildShape(btTransform::getIdentity(), part->m_collision);
        shape->m_parts.insert(shape->m_parts.end(), part->m_parts.begin(), part->m_parts.end());
        shape->m_volume += part->m_volume;
        shape->m_meshVolume += part->m_meshVolume;
    }
    shape->m_collision = shape->m_compound.get();
    return shape;
}

CKitShape* CKitShape::Tree() {
    auto* shape = new CKitShape(kTree);
    shape->EndBuild();
    return shape;
}

void CKitShape::BeginBuild() {
    m_treeVertices.clear();
    m_attributes.clear();
}

void CKitShape::AddTriangle(const btVector3& a, const btVector3& b, const btVector3& c, int attribute) {
    for (const btVector3* v : {&a, &b, &c}) m_treeVertices.insert(m_treeVertices.end(), {v->x(), v->y(), v->z()});
    m_attributes.push_back(attribute);
}

void CKitShape::AddTriangle(const float* corners, int attribute) {
    m_treeVertices.insert(m_treeVertices.end(), corners, corners + 9);
    m_attributes.push_back(attribute);
}

bool CKitShape::EndBuild(const SStoredTree* stored) {
    if (m_collision) delete m_collision;
    m_collision = nullptr;
    m_bvh.reset();
    m_meshInterface.reset();
    const int count = TriangleCount();
    if (count == 0) {
        m_collision = new btEmptyShape();
        return !stored || stored->nodeCount == 0;
    }
    // The box of the corners, given to the mesh: the mesh shape would otherwise find it with six
    // passes over every triangle. It is the same box, so the tree's quantization is the same.
    btVector3 lo(m_treeVertices[0], m_treeVertices[1], m_treeVertices[2]), hi = lo;
    for (size_t i = 3; i + 2 < m_treeVertices.size(); i += 3) {
        const btVector3 p(m_treeVertices[i], m_treeVertices[i + 1], m_treeVertices[i + 2]);
        lo.setMin(p);
        hi.setMax(p);
    }
    auto bvh = std::make_unique<CKitTreeBvh>();
    m_treeIndices.resize(static_cast<size_t>(count) * 3);
    std::iota(m_treeIndices.begin(), m_treeIndices.end(), 0);
    m_meshInterface = std::make_unique<btTriangleIndexVertexArray>(count, m_treeIndices.data(), 3 * sizeof(int),
                                                                    count * 3, m_treeVertices.data(), 3 * sizeof(float));
    bool fits = true;
    if (stored)
        fits = bvh->Read(count, lo, hi, stored->nodes, stored->nodeCount, stored->headers, stored->headerCount);
    else
        bvh->Build(m_meshInterface.get(), lo, hi);
    if (!fits) {
        m_meshInterface.reset();
        m_collision = new btEmptyShape();
        return false;
    }
    m_meshInterface->setPremadeAabb(lo, hi);
    auto* mesh = new btBvhTriangleMeshShape(m_meshInterface.get(), true, false);
    mesh->setOptimizedBvh(bvh.get());
    m_bvh = std::move(bvh);
    // No margin: a round shape (capsule, sphere) met no contact inside a margin around the faces,
    // sank through it and was thrown back up, bouncing for ever on the level.
    mesh->setMargin(0.0f);
    m_collision = mesh;
    return true;
}

void CKitShape::Bounds(const btTransform& t, btVector3& minimum, btVector3& maximum) const {
    // The shape's own points, not Bullet's boxes, which are widened by the collision margins.
    bool first = true;
    minimum = maximum = btVector3(0, 0, 0);
    const auto grow = [&](const btVector3& local) {
        const btVector3 p = t * local;
        if (first) minimum = maximum = p;
        minimum.setMin(p);
        maximum.setMax(p);
        first = false;
    };
    for (size_t i = 0; i + 2 < m_treeVertices.size(); i += 3)
        grow(btVector3(m_treeVertices[i], m_treeVertices[i + 1], m_treeVertices[i + 2]));
    for (const CKitPolyhedron& part : m_parts)
        for (const btVector3& v : part.vertices) grow(v);
}

}  // namespace vyxPlatform::physics
