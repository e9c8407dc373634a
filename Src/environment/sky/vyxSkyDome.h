// The sky: the time of day, the sun placed and coloured by the daylight model, and around the camera
// a dome coloured per vertex, the stars where the sky is dark, the planets and the sun's sprite. It
// also lights the scene: Direct3D light 0 is the sun, filtered by the level's Lua hook.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "engine/vyxEngineObject.h"
#include "environment/sky/vyxDomeColours.h"
#include "environment/sky/vyxPlanet.h"
#include "environment/sky/vyxSkyColorModel.h"
#include "environment/sky/vyxStripMesh.h"
#include "math/vyxMath.h"
#include "platform/gfx/vyxD3D8.h"

class CStarField;
class CSunBillboard;
class CPlanetMesh;

class CSkyDome : public CEngineObject {
public:
    static constexpr DWORD kDomeFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    // The place and date the sun is computed for.
    static constexpr float kLatitude = 30.0f, kLongitude = 45.0f, kTurbidity = 2.25f;
    static constexpr int kMeridian = 0, kJulianDay = 175;
    // Planets stand this far from the camera.
    static constexpr float kPlanetDistance = 15000.0f;
    // A new hour recolours the dome only when its colours have moved by more than this many levels
    // (of 255): a step the eye cannot see is not worth the 2176 vertices.
    static constexpr int kRecolourTolerance = 2;

    CSkyDome();
    ~CSkyDome() override;

    bool OnEvict() override;
    bool OnReset(IDirect3DDevice8* device, CEngine* engine) override;
    bool Update(CEngine* engine) override;
    int Render(IDirect3DDevice8* device, CEngine* engine) override;

    // Hours, wrapped into [0, 24).
    void SetTime(float hours);
    float GetTime() const { return m_time; }
    // Levels the dome's colours may lag behind the hour; below 0 every change of time recolours.
    void SetRecolourTolerance(int levels) { m_recolourTolerance = levels; }
    void SetSunSize(float size);
    float GetSunSize() const;
    // The sun's start and end positions and the colour model for the time of day, at once.
    int UpdateSunPosition(CEngine* engine);
    // Toward the sun for the current angles; y is at least 0.1.
    Vector3D& GetSunDirection(Vector3D& out) const;
    // Red, green, blue and brightness of the sunlight for the current zenith angle.
    kivMath::Vector4D& GetSunColor(kivMath::Vector4D& out) const;
    const D3DLIGHT8* GetSunLight() const { return &m_sunLight; }
    // How much daylight the sky holds, 1 while the sun is up, fading through the twilight to 0.
    float GetDaylight() const { return CDomeColours::Twilight(m_theta); }
    // Light 0 from the sun light through the level's _<stem>_FilterLight; 1 when set, 0 when skipped.
    int ApplySunLight(CEngine* engine, IDirect3DDevice8* device, int underWater);
    // False (logged, nothing added) for numbers that are not finite.
    bool AddPlanet(CEngine* engine, const char* name, float size, float spinRateDegrees, float orbitAngleDegrees,
                   float orbitRate, const Vector3D& axis);
    void ClearPlanets() { m_planets.clear(); }
    const std::vector<CPlanet>& GetPlanets() const { return m_planets; }

    bool IsRestored() const { return m_restored; }
    float GetTimeSpeed() const { return m_timeSpeed; }
    float GetInterpolation() const { return m_t; }
    float GetSunTheta() const { return m_theta; }
    float GetSunPhi() const { return m_phi; }
    const CSkyColorModel& GetColorModel() const { return m_model; }
    const std::vector<D3DCOLOR>& GetDomeColours() const { return m_domeColours.GetColours(); }
    const CStripMesh& GetDomeMesh() const { return m_dome; }
    CStarField* GetStarField() const { return m_stars.get(); }
    CPlanetMesh* GetPlanetMesh() const { return m_planetMesh.get(); }

private:
    void ComputeSunPositions();
    // The sun for the time of day, and the dome's colours for it into its vertex buffer when they
    // have moved by a visible step; false when the buffer cannot be locked.
    bool Recolour();
    int RenderPlanets(IDirect3DDevice8* device, CEngine* engine, const Vector3D& camera);
    int RenderDome(IDirect3DDevice8* device, CEngine* engine, const Vector3D& camera);
    void RenderHalo(CEngine* engine);
    void ReleaseDeviceObjects();

    float m_time = 12.0f;
    float m_timeSpeed = 1.0f / 60.0f;
    float m_colouredTime = 12.0f;
    float m_t = 0.0f;
    float m_startPhi = 0.0f, m_startTheta = 0.0f;
    float m_endPhi = 0.0f, m_endTheta = 0.0f;
    float m_phi = 0.0f, m_theta = 0.0f;
    CSkyColorModel m_model;
    std::unique_ptr<CStarField> m_stars;
    std::unique_ptr<CSunBillboard> m_sun;
    std::unique_ptr<CPlanetMesh> m_planetMesh;
    CStripMesh m_dome;
    // Each dome vertex's direction as the colour model looks it up: zenith angle and azimuth.
    std::vector<std::pair<float, float>> m_angles;
    CDomeColours m_domeColours;
    int m_recolourTolerance = kRecolourTolerance;
    D3DLIGHT8 m_sunLight{};
    D3DMATERIAL8 m_planetMaterial{};
    D3DLIGHT8 m_planetLight{};   // the sun's own white light, from its true direction
    bool m_restored = false;
    std::vector<CPlanet> m_planets;
    IDirect3DTexture8* m_terminator = nullptr;
    bool m_haloTried = false;   // "halo" is looked for once per restore
};
