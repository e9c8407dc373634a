// CParticleSource: a level object that emits, moves and draws sprite particles. Its look and motion
// come from a particle definition file; scripts place it, steer it with commands and queries and
// may give every new particle to a Lua creation function. Particles go to the engine's sorted
// transparent triangles as camera-facing (or flat) sprites, as jagged "charge" bolts from the
// source, or as sprites trailing a ribbon through their recent positions.
#pragma once

#include <cfloat>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "content/textures/vyxTexture.h"
#include "engine/vyxEngineObject.h"
#include "engine/vyxMatrixObject.h"
#include "environment/effects/vyxParticle.h"
#include "environment/effects/vyxParticleDefinition.h"
#include "math/vyxMath.h"

class CPMObject;

class CParticleSource : public CEngineObject {
public:
    // The sorted-triangle kinds of the definition's blend byte.
    static constexpr int kAdditiveKind = 6;
    static constexpr int kAlphaKind = 2;
    static constexpr int kChargeSegments = 15;
    static constexpr int kMaxTrail = 16;   // the positions a particle remembers

    // What a fade mode makes of a particle that has come `travelled` of `distance`.
    struct SFade {
        int alpha = 255;        // 0 to 255
        float size = 1.0f;      // factor of both half sizes
    };
    static SFade Fade(int mode, float travelled, float distance);
    // What every particle of one draw shares (the placement split in two, the camera's axes).
    struct SRenderFrame;

    CParticleSource();
    ~CParticleSource() override;

    // The definition at `path` (read once per path for the process) and the sprite it names; false
    // when the file cannot be opened.
    bool LoadDefinition(CEngine* engine, const std::string& path);
    // A definition given directly (the sprite is set up at InitialUpdate).
    void SetDefinition(const SParticleDefinition& definition);
    const SParticleDefinition& GetDefinition() const { return m_definition; }

    // Placement: scale, then rotation, then translation.
    void SetPlacement(const Vector3D& position, const Vector3D& scale, const Quaternion& rotation);
    const Matrix4D& GetPlacement() const { return m_matrix.placement; }
    void SetTimers(float startDelay, float emitTime, float lifetime);

    // Animation frames "<name><n>" from ".\Textures\" replace the sprite from the next active update.
    void SetAnimation(bool on, const std::string& baseName, int frameCount, float framesPerSecond, bool loop);
    void SetCreationFunction(const std::string& name) { m_creationFunction = name; }
    const std::string& GetCreationFunction() const { return m_creationFunction; }
    void SetChargeParams(bool on, float width, float amplitude);
    // The trail length is kept within 0 to 16, the positions a particle remembers.
    void SetTraceParams(bool on, CTexture* texture, int trailLength, float width);
    // A sprite, animation frame or trace texture from `folder`, loaded on first use; null when it
    // cannot be loaded, which is logged once per name for the run (`what` names its use).
    static CTexture* LoadEffectTexture(CEngine* engine, const char* folder, const std::string& name, const char* what);
    // Rates below 1 emit nothing; rates above the definitions' maximum are capped (logged).
    void SetRate(int rate);
    void SetColour(std::uint32_t argb) { m_colour = argb; }
    std::uint32_t GetColour() const { return m_colour; }
    void DispRefl(bool on) { m_reflectionDisplay = on; }
    bool IsReflectionDisplay() const { return m_reflectionDisplay; }
    void SetEmitterPosition(const Vector3D& position) { m_emitter = position; }
    void SetRotationSpeed(float factor) { m_rotationSpeed = factor; }
    void SetYMode(bool on) { m_yMode = on; }

    // Emits n particles now (the burst, "spawn").
    void Spawn(CEngine* engine, int count);
    void RemoveAllParticles() {
        m_particles.clear();
        m_history.clear();
    }
    // One particle's motion over dt seconds; `camera` is where the under-water wrap centres. A
    // particle of this source's own also moves its trail's positions.
    void Integrate(CParticle& particle, float dt, const Vector3D& camera);

    bool InitialUpdate(CEngine* engine, CLevel* level) override;
    bool Update(CEngine* engine) override;
    // The number of sorted triangles added.
    int Render(IDirect3DDevice8* device, CEngine* engine) override;
    int Command(CEngine* engine, int status, void* argument) override;
    int ScriptFunction(CEngine* engine, lua_State* L) override;
    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    void* AsMatrixObject() override { return &m_matrix; }

    const std::vector<CParticle>& Particles() const { return m_particles; }
    std::vector<CParticle>& Particles() { return m_particles; }
    // The kMaxTrail positions particle `index` remembers, oldest first (a trail of length n reads
    // entries 0 to n - 1); empty while the trail is shorter than 2, when none are kept. A particle
    // added from outside starts with all of them at its position.
    std::span<const Vector3D> History(std::size_t index) const;
    CTexture* GetSprite() const { return m_textures.sprite; }
    CTexture* GetTraceTexture() const { return m_textures.trace; }
    const Vector3D& GetEmitterPosition() const { return m_emitter; }
    float GetRotationSpeed() const { return m_rotationSpeed; }
    bool IsYMode() const { return m_yMode; }
    bool IsUnderWaterMode() const { return m_uwmode; }
    bool IsAutoRemove() const { return m_autoRemove; }
    bool IsOnlyBelow() const { return m_onlyBelow; }
    bool IsVertexMode() const { return m_vertexMode; }
    bool IsCharge() const { return m_charge; }
    bool IsTrace() const { return m_trace; }
    int GetTrailLength() const { return m_trailLength; }
    float GetChargeWidth() const { return m_chargeWidth; }
    float GetChargeAmplitude() const { return m_chargeAmplitude; }
    float GetTraceWidth() const { return m_traceWidth; }
    float GetEmissionRemainder() const { return m_remainder; }

private:
    // The definition's sprite from ".\Textures\Sprite\".
    void SetupSprite(CEngine* engine);
    void SpawnOne(CEngine* engine);
    // The creation function's nine results over the particle's fields.
    void CallCreationFunction(CEngine* engine, CParticle& particle);
    CPMObject* ParentModel() const;
    void Animate(CEngine* engine, float dt);
    // Emission of the frame (with the 1-second catch-up steps of a long frame); returns the time
    // left for the frame's integration.
    float Emit(CEngine* engine, float dt);
    // True when a particle is dead (this step's or one before).
    bool IntegrateAll(float dt, const Vector3D& camera);
    // The motion of Integrate; `history` is the particle's kMaxTrail positions or null.
    void Step(CParticle& particle, Vector3D* history, float dt, const Vector3D& camera) const;
    // Gives every particle its positions while a trail of 2 or more is kept (new ones start at the
    // particle's position), none otherwise; true when they are kept.
    bool MatchHistory();
    void RemoveDead();
    void RemoveFromLevel(CEngine* engine);
    int RenderParticle(CEngine* engine, const SRenderFrame& frame, std::size_t index);
    int RenderCharge(CEngine* engine, const SRenderFrame& frame, const CParticle& particle, std::uint32_t factor);
    int RenderTrace(CEngine* engine, const SRenderFrame& frame, std::size_t index, std::uint32_t factor);

    SMatrixObject m_matrix;   // first: the placement that the object functions read and write
    SParticleDefinition m_definition;
    std::uint32_t m_colour = 0xFF000000;
    Vector3D m_emitter;
    std::vector<CParticle> m_particles;
    // kMaxTrail positions per particle, in the particles' order, while the trail is 2 or longer:
    // out of the particles themselves, which every frame reads whole.
    std::vector<Vector3D> m_history;
    float m_remainder = 0.0f;
    float m_startDelay = 0.0f;
    float m_emitTime = FLT_MAX;
    float m_lifetime = FLT_MAX;
    bool m_autoRemove = true;
    bool m_uwmode = false;
    bool m_onlyBelow = false;
    bool m_vertexMode = false;
    bool m_yMode = false;
    bool m_charge = false;
    bool m_trace = false;
    bool m_reflectionDisplay = false;
    bool m_removed = false;
    // The engine's textures this source draws with, held in one place.
    struct STextures {
        CTextureRef sprite;
        CTextureRef trace;
    } m_textures;
    bool m_animate = false;
    bool m_loop = false;
    float m_frame = 1.0f;
    float m_previousFrame = -1.0f;
    int m_frameCount = 0;
    float m_framesPerSecond = 0.0f;
    std::string m_animationName;
    float m_chargeWidth = 10.0f;
    float m_chargeAmplitude = 20.0f;
    int m_trailLength = 1;
    float m_traceWidth = 0.0f;
    float m_rotationSpeed = 1.0f;
    std::string m_creationFunction;
    std::vector<std::uint32_t> m_factors;   // the sprites' texture factors of a draw
    std::vector<float> m_depths;   // their triangles' sorting depths
    std::vector<float> m_turns;   // the angles of a draw, their sines, their cosines
};
