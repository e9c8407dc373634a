/*
 * Holds a shadow decal's projector and finds its level material on reset. It is marked neither
 * renderable nor updatable from construction, so only OnReset and the projection setters do work.
 */
#include "environment/effects/vyxDecalShadow.h"

#include "engine/vyxLevel.h"
#include "engine/vyxScene.h"
#include "environment/effects/vyxShadowSlot.h"

CDecalShadow::CDecalShadow(CShadowSlot* slot, const std::string& name) : m_slot(slot), m_name(name) {
    SetRenderable(false);
    SetUpdatable(false);
}

void CDecalShadow::SetProjection(const Vector3D& position, const Vector3D& scale, const Quaternion& rotation) {
    m_projector = Matrix4D::Scaling(scale) * Matrix4D(rotation) * Matrix4D::Translation(position);
    m_projectorScale = m_projector.GetScale();
}

bool CDecalShadow::OnReset(IDirect3DDevice8*, CEngine* engine) {
    const CLevel* level = engine ? engine->GetLevel() : nullptr;
    if (!level) {
        m_material = -1;
        return false;
    }
    // An empty own name with a slot uses the slot's light-map material name; with no slot, the
    // empty name is looked up.
    const std::string name =
        !m_name.empty() || !m_slot ? m_name : CEngine::GetLightmapMaterialName(m_slot->materialId, 0xFFFF);
    m_material = level->FindMaterialIndex(name);
    return true;
}
