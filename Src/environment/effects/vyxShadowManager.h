// CShadowManager: a fixed number of shadow slots, each a texture, a level material
// ("decal_shadow#<n>") and a projected decal, with the small and shared textures and the quad that
// soft silhouettes are drawn with. Objects that cast shadows would be collected in caster groups,
// drawn from the light into their slot and projected onto the level below them; nothing records
// a caster yet, so the groups stay empty and no shadow is drawn. The engine makes the manager at
// every device restore, deletes it at every eviction, hands it the sun's direction and colour and
// calls its update, render and projection steps.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/vyxEngineObject.h"
#include "environment/effects/vyxShadowSlot.h"
#include "math/vyxMath.h"
#include "platform/gfx/vyxD3D8.h"

class CPMObject;

class CShadowManager : public CEngineObject {
public:
    static constexpr const char* kMaterialPrefix = "decal_shadow#";
    static constexpr const char* kStageTexture = "decal_shadow";
    static constexpr UINT kSmallSize = 8;

    // The most shadows a setting may ask for: each slot is a texture and a level material.
    static constexpr unsigned kMaxShadows = 64;

    // `maxProjected` is taken and not used.
    CShadowManager(unsigned maxDecaled, unsigned maxProjected);
    // A shadow count setting (MaxDecaledShadows, MaxProjectedShadows; 0 when empty) held to
    // 0..kMaxShadows: a value outside is logged with the count used instead.
    static unsigned CountSetting(const char* key, const std::string& value);
    ~CShadowManager() override;
    CShadowManager(const CShadowManager&) = delete;
    CShadowManager& operator=(const CShadowManager&) = delete;

    // After a restore: one caster group per caster record, and the log of what was allocated.
    void Init(CEngine* engine);
    void SetLightDirection(const Vector3D& direction) { m_lightDirection = direction.GetNormalized(); }
    void SetLightColor(const kivMath::Vector4D& colour) { m_lightColour = colour; }
    const Vector3D& GetLightDirection() const { return m_lightDirection; }
    const kivMath::Vector4D& GetLightColor() const { return m_lightColour; }

    // False without a current level, or when a slot's texture cannot be made (then evicted).
    bool OnReset(IDirect3DDevice8* device, CEngine* engine) override;
    bool OnEvict() override;
    bool Update(CEngine* engine) override;
    // The caster groups' silhouettes into their slots; the number drawn.
    int Render(IDirect3DDevice8* device, CEngine* engine) override;
    // The drawn groups' decals onto the level.
    void ProjectDecals(IDirect3DDevice8* device, CEngine* engine);

    const std::vector<CShadowSlot>& Slots() const { return m_slots; }
    bool IsBlur() const { return m_blur; }
    bool IsRenderTargetAvailable() const { return m_renderTargetAvailable; }
    IDirect3DTexture8* GetSmallTexture() const { return m_small; }
    IDirect3DTexture8* GetSharedTexture() const { return m_shared; }
    IDirect3DVertexBuffer8* GetQuad() const { return m_quad; }
    std::size_t GetCasterCount() const { return m_casters.size(); }

private:
    // What a caster record holds is not settled: nothing records casters.
    struct SCasterRecord {
        std::uint32_t data[3];
    };
    struct SCasterGroup {
        std::vector<std::pair<CPMObject*, Matrix4D>> entries;
        Matrix4D matrix{1.0f};
    };

    bool CreateQuad(IDirect3DDevice8* device);
    bool CreateSmallTexture(IDirect3DDevice8* device);
    void CreateSharedTexture(IDirect3DDevice8* device, UINT width, UINT height, D3DFORMAT format);
    bool CreateSlot(IDirect3DDevice8* device, CEngine* engine, std::size_t index, UINT width, UINT height,
                    D3DFORMAT format);
    // The slot materials of the level they were made in stop naming textures that are going.
    void ForgetSlotTextures();

    std::vector<SCasterRecord> m_casters;
    std::vector<CShadowSlot> m_slots;
    std::vector<SCasterGroup> m_groups;
    int m_frames = 0;
    std::vector<SCasterGroup*> m_drawList;
    Vector3D m_lightDirection{0.0f, -1.0f, 0.0f};
    kivMath::Vector4D m_lightColour{1.0f, 1.0f, 1.0f, 1.0f};
    IDirect3DTexture8* m_small = nullptr;
    IDirect3DTexture8* m_shared = nullptr;
    IDirect3DVertexBuffer8* m_quad = nullptr;
    bool m_renderTargetAvailable = false;
    bool m_blur = false;
    // The level whose materials show the slots (checked by name before use: it may be unloaded).
    CLevel* m_materialLevel = nullptr;
    std::string m_materialLevelName;
};
