// The base of every placed scene object: a local matrix, a world matrix and a parent/children
// hierarchy. A child's world matrix is its local matrix followed by its parent's placement.
#pragma once

#include <vector>

#include "engine/vyxEngineObject.h"
#include "math/vyxMatrix4D.h"

class CTransformable : public CEngineObject {
public:
    CTransformable() = default;
    // Leaves no parent pointing at this object and no child pointing back at it.
    ~CTransformable() override;

    CTransformable* AsTransformable() override { return this; }

    // The world matrix while the object has a parent, else the local matrix; computes nothing.
    virtual const Matrix4D* GetWorldMatrix() const { return m_parent ? &m_world : &m_local; }
    virtual void SetLocalMatrix(const Matrix4D& matrix);
    virtual float GetRadius() const { return 0.0f; }
    // World = local x the parent's placement, when the object has a parent and is dirty. Without
    // a parent, and with the local matrix as the world matrix, an override has nothing to do:
    // MoveTo leaves the call out then.
    virtual void RecalcTransform();
    // The object's placement.
    virtual const Matrix4D* GetMatrix() const { return GetWorldMatrix(); }
    // The world matrix with its translation set to `position`, made the local matrix: what
    // SetLocalMatrix would do with it. Scripts call this every frame for many objects, so for a root
    // whose world matrix is its local one only the translation row is written.
    void MoveTo(const Vector3D& position);

    // Recomputes this object, then marks and recomputes its subtree depth first.
    void PropagateTransform();
    // Local = Scaling(scale) x Rotation(rotation) x Translation(position).
    void SetTransform(const Vector3D& position, const Vector3D& scale, const Quaternion& rotation);
    // Changes the links only. Refuses (false, logged) the object itself or one of its descendants,
    // which would close a cycle.
    bool SetParent(CTransformable* parent);
    void AddChild(CTransformable* child);
    void RemoveChild(CTransformable* child);

    const Matrix4D& GetLocalMatrix() const { return m_local; }
    CTransformable* GetParent() const { return m_parent; }
    const std::vector<CTransformable*>& GetChildren() const { return m_children; }
    bool IsDirty() const { return m_dirty; }
    void SetDirty() { m_dirty = true; }

private:
    void PropagateToChildren();
    bool IsAncestorOf(const CTransformable* object) const;

    Matrix4D m_local{1.0f};
    Matrix4D m_world{1.0f};
    bool m_dirty = true;
    CTransformable* m_parent = nullptr;
    std::vector<CTransformable*> m_children;
};
