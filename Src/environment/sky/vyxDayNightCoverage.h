// A day/night band over a box of the scene: the box's floor drawn as one textured rectangle that
// darkens (or, additive, brightens) what lies under it on screen, scrolling with the box's own time.
// It answers the local hour and day number at a position across the box.
#pragma once

#include "content/textures/vyxTexture.h"
#include "engine/vyxEngineObject.h"
#include "math/vyxVector3D.h"


class CDayNightCoverage : public CEngineObject {
public:
    struct SVertex {
        float x, y, z;
        float nx, ny, nz;
        float u, v;
    };
    // The band moves by this much of its width a second: once across in 160 seconds.
    static constexpr float kScrollRate = 0.00625f;

    CDayNightCoverage() = default;
    ~CDayNightCoverage() override = default;

    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    bool InitialUpdate(CEngine* engine, CLevel* level) override;
    bool Update(CEngine* engine) override;
    int Render(IDirect3DDevice8* device, CEngine* engine) override;
    int ScriptFunction(CEngine* engine, lua_State* L) override;

    void SetCorners(const Vector3D& minimum, const Vector3D& maximum) {
        m_min = minimum;
        m_max = maximum;
    }
    const Vector3D& GetMin() const { return m_min; }
    const Vector3D& GetMax() const { return m_max; }
    void SetLocalTime(float seconds) { m_localTime = seconds; }
    float GetLocalTime() const { return m_localTime; }
    void SetAnimate(bool on) { m_animate = on; }
    void SetAdditive(bool on) { m_additive = on; }
    bool IsAdditive() const { return m_additive; }
    CTexture* GetTexture() const { return m_texture; }
    // The hour and the day number (1 for the first 24 hours) at x; a box without width reads every
    // x as its left edge.
    void GetLocalHour(float x, float& hour, float& day) const;
    // The rectangle's six vertices, two triangles, at the height of the minimum corner.
    void BuildRectangle(SVertex* out) const;

private:
    Vector3D m_min;
    Vector3D m_max;
    float m_localTime = 0.0f;
    bool m_animate = true;
    bool m_additive = false;
    CTextureRef m_texture;
};
