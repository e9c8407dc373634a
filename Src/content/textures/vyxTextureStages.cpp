/*
 * Holds the per-stage textures and the linked material of one surface and sets the device state
 * for its draws. A stage given a texture object keeps it through evictions; a stage given only a
 * name drops its texture at OnEvict and looks it up again in the engine at OnReset. SetMaterial
 * turns stages 4 to 6 into named stages. Apply sets the material colours and stage 0, and disables
 * stages 1 and 2.
 */
#include "content/textures/vyxTextureStages.h"

#include "content/textures/vyxMaterial.h"
#include "content/textures/vyxTexture.h"
#include "engine/vyxScene.h"

CTextureStages::CTextureStages() {
    SetRenderable(false);
    SetUpdatable(false);
}

// index must lie in 0 to kStages - 1; there is no check. A null texture makes the stage a
// looked-up one.
bool CTextureStages::SetTexture(int index, const std::string& name, CTexture* texture) {
    m_textures[index] = texture;
    m_names[index] = name;
    m_givenDirectly[index] = texture != nullptr;
    return true;
}

void CTextureStages::SetMaterial(CMaterial* material) {
    m_material = material;
    if (!material) return;
    // A stage whose name now comes from the material is looked up like the others, even when a
    // texture had been handed over for it before.
    SetTexture(kEnvMapStage, material->envMapName, nullptr);
    SetTexture(kReflectMapStage, material->reflectMapName, nullptr);
    SetTexture(kPaintMapStage, material->paintMapName, nullptr);
}

bool CTextureStages::OnEvict() {
    for (int i = 0; i < kStages; ++i)
        if (!m_givenDirectly[i]) m_textures[i] = nullptr;
    return true;
}

bool CTextureStages::OnReset(IDirect3DDevice8* device, CEngine* engine) {
    if (!OnEvict()) return false;
    for (int i = 0; i < kStages; ++i)
        if (!m_givenDirectly[i]) m_textures[i] = engine->FindTexture(m_names[i]);
    return true;
}

bool CTextureStages::Apply(IDirect3DDevice8* device, int mode, int reserved, int pass) {
    // The engine links every level material; stages outside the registry may have none.
    if (!m_material) return false;
    device->SetMaterial(&m_material->colours);
    // Specular lighting, and the local viewer with it, is on only when the power is above zero.
    const DWORD specular = m_material->colours.Power > 0.0f ? TRUE : FALSE;
    device->SetRenderState(D3DRS_SPECULARENABLE, specular);
    device->SetRenderState(D3DRS_LOCALVIEWER, specular);

    if (m_textures[0])
        m_textures[0]->Bind(device, 0);
    else
        device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS,
                                 m_material->useUVOffset ? D3DTTFF_COUNT3 : D3DTTFF_DISABLE);
    // With noFilter the mip filter is off and the LOD bias is left as the last draw set it.
    if (m_material->noFilter) {
        device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    } else {
        device->SetTextureStageState(0, D3DTSS_MIPMAPLODBIAS, FloatToDWORD(m_material->mipLodBias));
        device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    }

    // Only stage 0 is bound; stages 1 and 2 are disabled, so the other stage textures do not reach
    // this draw.
    device->SetTexture(1, nullptr);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    return true;
}
