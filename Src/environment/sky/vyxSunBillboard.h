// The sun's sprite: the texture "Sun" on a quad 500 units from the camera toward the sun, tinted by
// the sun's colour and added to the sky.
#pragma once

#include "content/textures/vyxTexture.h"
#include "engine/vyxEngineObject.h"
#include "math/vyxVector3D.h"

class CSkyDome;

class CSunBillboard : public CEngineObject {
public:
    struct SVertex {
        float x, y, z;
        unsigned colour;
        float u, v;
    };

    explicit CSunBillboard(CSkyDome* sky) : m_sky(sky) {}

    bool OnEvict() override;
    bool OnReset(IDirect3DDevice8* device, CEngine* engine) override;
    bool Update(CEngine*) override { return true; }
    int Render(IDirect3DDevice8* device, CEngine* engine) override;

    void SetSize(float size) { m_size = size; }
    float GetSize() const { return m_size; }
    // The quad's four strip corners, relative to the camera, for a sun direction, half side and colour.
    static void BuildQuad(const kivMath::Vector3D& sunDirection, float size, unsigned colour, SVertex* out);

private:
    CSkyDome* m_sky;
    CTextureRef m_texture;
    float m_size = 100.0f;
};
