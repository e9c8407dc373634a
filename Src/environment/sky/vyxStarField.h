// The night sky's stars: 3000 coloured points on a half sphere at infinity, added to the frame only
// where the sky dome left a low alpha (a dark sky).
#pragma once

#include "engine/vyxEngineObject.h"
#include "math/vyxVector3D.h"
#include "platform/gfx/vyxD3D8.h"

class CStarField : public CEngineObject {
public:
    static constexpr int kStarCount = 3000;
    static constexpr DWORD kFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;

    CStarField() = default;
    ~CStarField() override;

    bool OnEvict() override;
    bool OnReset(IDirect3DDevice8* device, CEngine* engine) override;
    bool Update(CEngine*) override { return true; }
    int Render(IDirect3DDevice8* device, CEngine* engine) override;

    // Star i's place, 400 units from the viewer and never below the horizon.
    static kivMath::Vector3D StarPosition(int index);
    // A star's colour: a tint from the first draw and a brightness from the second, alpha 0.
    static D3DCOLOR StarColour(int tintDraw, int brightnessDraw);
    bool Exists() const { return m_buffer != nullptr; }

private:
    IDirect3DVertexBuffer8* m_buffer = nullptr;
    int m_count = kStarCount;
};
