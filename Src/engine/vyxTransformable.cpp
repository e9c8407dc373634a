/*
 * Keeps a parent/children tree of placed objects: each setter writes the local matrix, marks it
 * dirty and pushes the change down the subtree, where each child rebuilds its world matrix from
 * its parent's GetMatrix. The links are raw pointers kept two-way by SetParent, AddChild,
 * RemoveChild and the destructor.
 */
#include "engine/vyxTransformable.h"

#include <algorithm>

#include "engine/vyxLog.h"
#include "math/vyxQuaternion.h"

CTransformable::~CTransformable() {
    if (m_parent) m_parent->RemoveChild(this);
    // Orphaned children become roots, so their GetWorldMatrix returns their local matrix from then
    // on; nothing is recomputed.
    for (CTransformable* child : m_children) child->m_parent = nullptr;
}

void CTransformable::SetLocalMatrix(const Matrix4D& matrix) {
    m_local = matrix;
    m_dirty = true;
    PropagateTransform();
}

void CTransformable::MoveTo(const Vector3D& position) {
    const Matrix4D* world = GetWorldMatrix();
    // A child, or an override whose world matrix is not m_local, takes the full SetLocalMatrix
    // path so the recompute and propagation run.
    if (m_parent || world != &m_local) {
        Matrix4D m = *world;
        m.SetPosition(position);
        SetLocalMatrix(m);
        return;
    }
    // A root has no world matrix of its own to recompute: only its subtree follows.
    m_local.SetPosition(position);
    m_dirty = true;
    if (!m_children.empty()) PropagateToChildren();
}

void CTransformable::RecalcTransform() {
    if (!m_parent || !m_dirty) return;
    // This reads the parent's current matrix, so the parent must already be up to date; the
    // top-down order of PropagateToChildren ensures that.
    m_world = m_local * *m_parent->GetMatrix();
    m_dirty = false;
}

void CTransformable::PropagateTransform() {
    RecalcTransform();
    PropagateToChildren();
}

void CTransformable::PropagateToChildren() {
    for (CTransformable* child : m_children) {
        // The child is marked dirty because RecalcTransform skips clean objects; the recursion
        // then covers the whole subtree depth first.
        child->m_dirty = true;
        child->PropagateTransform();
    }
}

void CTransformable::SetTransform(const Vector3D& position, const Vector3D& scale, const Quaternion& rotation) {
    m_local = Matrix4D::Scaling(scale) * Matrix4D(rotation) * Matrix4D::Translation(position);
    m_dirty = true;
    PropagateTransform();
}

bool CTransformable::IsAncestorOf(const CTransformable* object) const {
    // The walk climbs from object through its parents, so object == this also counts.
    for (const CTransformable* p = object; p; p = p->m_parent)
        if (p == this) return true;
    return false;
}

bool CTransformable::SetParent(CTransformable* parent) {
    if (parent && IsAncestorOf(parent)) {
        vyxLib::LogPrint("SetParent: [%s] can't be a child of itself or of its own descendant [%s]", GetName().c_str(),
                         parent->GetName().c_str());
        return false;
    }
    if (m_parent) m_parent->RemoveChild(this);
    m_parent = parent;
    if (parent) parent->AddChild(this);
    return true;
}

// Duplicates are not checked, and RemoveChild erases only the first match.
void CTransformable::AddChild(CTransformable* child) { m_children.push_back(child); }

void CTransformable::RemoveChild(CTransformable* child) {
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it != m_children.end()) m_children.erase(it);
}
