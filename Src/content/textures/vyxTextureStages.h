// CTextureStages: the texture binding of one surface, applied before its draws: up to seven named
// textures and the engine material it is linked to. Stage 0 is the base texture, 2 the normal map,
// 4, 5 and 6 the environment, reflection and paint maps that the material names.
#pragma once

#include <array>
#include <string>

#include "content/textures/vyxMaterial.h"
#include "content/textures/vyxTexture.h"
#include "engine/vyxEngineObject.h"
#include "platform/gfx/vyxD3D8.h"

class CTextureStages : public CEngineObject {
public:
    static constexpr int kStages = 7;
    static constexpr int kEnvMapStage = 4;
    static constexpr int kReflectMapStage = 5;
    static constexpr int kPaintMapStage = 6;

    CTextureStages();

    bool OnEvict() override;
    bool OnReset(IDirect3DDevice8* device, CEngine* engine) override;
    bool Update(CEngine* engine) override { return true; }
    int Render(IDirect3DDevice8* device, CEngine* engine) override { return 0; }

    // A stage given a texture is given directly and keeps it across resets; one given only a name is
    // looked up in the engine's texture map at each reset.
    bool SetTexture(int index, const std::string& name, CTexture* texture);
    CTexture* GetTexture(int index) const { return m_textures[index]; }
    const std::string& GetTextureName(int index) const { return m_names[index]; }
    bool IsGivenDirectly(int index) const { return m_givenDirectly[index]; }
    // Stages 4 to 6 take over the material's map names and are looked up from then on.
    void SetMaterial(CMaterial* material);
    CMaterial* GetMaterial() const { return m_material; }

    // The material and stage states of a draw; false, with nothing set, without a linked material.
    bool Apply(IDirect3DDevice8* device, int mode, int reserved, int pass);

private:
    std::array<CTextureRef, kStages> m_textures{};
    std::array<std::string, kStages> m_names;
    std::array<bool, kStages> m_givenDirectly{};
    CMaterialRef m_material;
};
