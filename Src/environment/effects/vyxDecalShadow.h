// CDecalShadow: the projected decal of a shadow slot. It keeps the projector that places the
// shadow texture over the level and the index of the level material that shows it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/vyxEngineObject.h"
#include "math/vyxMath.h"

class CShadowSlot;

class CDecalShadow : public CEngineObject {
public:
    CDecalShadow(CShadowSlot* slot, const std::string& name);

    // Projector := Scaling(scale) x rotation x Translation(position).
    void SetProjection(const Vector3D& position, const Vector3D& scale, const Quaternion& rotation);
    void SetProjector(const Matrix4D& matrix) { m_projector = matrix; }
    const Matrix4D& GetProjector() const { return m_projector; }
    const Vector3D& GetProjectorScale() const { return m_projectorScale; }
    // The level material that shows the slot's texture, -1 while there is none.
    std::int16_t GetTextureIndex() const { return m_material; }
    const std::string& GetMaterialName() const { return m_name; }
    CShadowSlot* GetSlot() const { return m_slot; }

    bool OnEvict() override {
        m_material = -1;
        return true;
    }
    // Finds the material in the current level: its own name, else the slot's light-map name.
    bool OnReset(IDirect3DDevice8* device, CEngine* engine) override;
    bool Update(CEngine*) override { return true; }
    // Decals are projected only under a caster group, and nothing records casters: nothing to draw.
    int Render(IDirect3DDevice8*, CEngine*) override { return 0; }

private:
    CShadowSlot* m_slot;
    Matrix4D m_projector{1.0f};
    Vector3D m_projectorScale{1.0f, 1.0f, 1.0f};
    std::int16_t m_material = -1;
    std::string m_name;
};
