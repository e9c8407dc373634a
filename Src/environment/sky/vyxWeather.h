// The level's weather: one of four kinds (fine, cloudy, overcast, storm) cross-faded over a
// transition, each with a cloud layer on a slowly turning dome around the camera and a factor on the
// sunlight; and rain, up to a set number of falling sheets around the camera that splash where they
// meet the ground.
#pragma once

#include <memory>
#include <vector>

#include "content/textures/vyxTexture.h"
#include "engine/vyxEngineObject.h"
#include "environment/sky/vyxRainDrop.h"
#include "environment/sky/vyxStripMesh.h"


class CWeather : public CEngineObject {
public:
    enum EKind : unsigned { FINE = 0, CLOUDY = 1, OVERCAST = 2, STORM = 3, KINDS = 4 };
    static constexpr DWORD kCloudFVF = D3DFVF_XYZ | D3DFVF_TEX1;

    CWeather();
    ~CWeather() override;

    bool OnEvict() override;
    bool OnReset(IDirect3DDevice8* device, CEngine* engine) override;
    bool Update(CEngine* engine) override;
    int Render(IDirect3DDevice8* device, CEngine* engine) override;

    // Starts a change to `kind` over `seconds`; refused (false) while a change runs or for an unknown
    // kind. Not more than 0 seconds, or not a finite number, changes at once.
    bool SetWeather(unsigned kind, float seconds);
    float GetLightFactor() const { return m_lightFactor; }
    void SetMaxDrops(int count) { m_maxDrops = count; }
    int GetMaxDrops() const { return m_maxDrops; }

    unsigned GetKind() const { return m_kind; }
    unsigned GetPreviousKind() const { return m_previousKind; }
    float GetProgress() const { return m_progress; }
    bool IsRestored() const { return m_restored; }
    const std::vector<std::unique_ptr<CRainDrop>>& GetDrops() const { return m_drops; }
    const CStripMesh& GetCloudMesh() const { return m_clouds; }

private:
    void SpawnDrop(CEngine* engine);
    void AddRain(CEngine* engine);
    // One cloud layer, its fade in the texture factor's alpha and the daylight's shade in its
    // colour; its primitive count.
    int DrawLayer(IDirect3DDevice8* device, CEngine* engine, unsigned kind, float fade, float shade);

    CStripMesh m_clouds;
    CTextureRef m_layers[3];   // cloudy, overcast, storm
    unsigned m_kind = FINE;
    unsigned m_previousKind = FINE;
    float m_progress = 1.0f;
    float m_elapsed = 0.0f;
    float m_length = 0.0f;
    float m_kindFactors[KINDS] = {1.0f, 1.0f, 1.0f, 1.0f};
    float m_lightFactor = 1.0f;
    float m_startFactor = 0.0f;
    float m_targetFactor = 1.0f;
    bool m_restored = false;
    int m_maxDrops = 0;
    std::vector<std::unique_ptr<CRainDrop>> m_drops;
};
