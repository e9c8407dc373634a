// A rope in a level: a line of Verlet particles held by distance constraints that only resist
// stretching, falling only above the water line, drawn as a five-sided textured tube. Scripts
// make it with InsertRope and drive it with text commands through Cmd ("init", "pos", "wind", ...).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "content/textures/vyxMaterial.h"
#include "content/textures/vyxTexture.h"
#include "engine/vyxEngineObject.h"
#include "math/vyxVector3D.h"
#include "physics/vyxCPParticle.h"
#include "physics/vyxTubeMesh.h"


class CRope : public CEngineObject {
public:
    CRope();
    ~CRope() override = default;

    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    bool InitialUpdate(CEngine* engine, CLevel* level) override;
    // One frame: accelerations fade, particles fall (above y = 0), stretched constraints pull back.
    bool Update(CEngine* engine) override;
    int Render(IDirect3DDevice8* device, CEngine* engine) override;
    // Texts from Cmd (status COMMAND_TEXT); other statuses come back unchanged.
    int Command(CEngine* engine, int status, void* argument) override;

    // One step of dt seconds, as Update takes with the engine's frame time.
    void Step(float dt);
    // The tube's vertices for the current particles, as Render draws them.
    void BuildMesh(CTubeMesh& mesh) const;

    const std::vector<CCPParticle>& Particles() const { return m_particles; }
    const std::vector<CCPConstraint>& Constraints() const { return m_constraints; }
    const Vector3D& GetGravity() const { return m_gravity; }
    float GetRadius() const { return m_radius; }
    int GetIterations() const { return m_iterations; }
    // The constraint passes an update makes: the iterations, fewer on a long rope.
    int GetPasses() const { return m_passes; }
    std::uint32_t GetColour() const { return m_colour; }
    CTexture* GetTexture() const { return m_texture; }

private:
    void Init(int n, const Vector3D& from, const Vector3D& to, float invMass);
    void AddToRestLengths(float total);
    // Bounds the passes so that segments times passes stays affordable every frame.
    void LimitPasses();
    // The side axes of the ring at particle k.
    CTubeMesh::SRing Ring(size_t k) const;

    std::uint32_t m_colour = 0xFFFFFFFF;
    int m_iterations = 5;
    int m_passes = 5;
    std::vector<CCPParticle> m_particles;
    std::vector<CCPConstraint> m_constraints;
    Vector3D m_gravity{0.0f, -50.0f, 0.0f};
    float m_radius = 0.5f;
    float m_maxU = 1.0f, m_maxV = 1.0f;
    CTextureRef m_texture;     // counted: the script may unuse it while the rope lives
    CMaterialRef m_material;
    CTubeMesh m_mesh;   // rebuilt every draw; kept to reuse its memory
};
