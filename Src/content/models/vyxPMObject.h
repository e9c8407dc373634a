// A placed instance of a model template: its own copy of the template's vertices (posed by
// animations and deformers, or written by physics), normals, animation state, fade, display
// switches, links to a bone or to a triangle of another object, and decals. The template draws it.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "content/models/vyxPMTemplate.h"
#include "content/textures/vyxTexture.h"
#include "engine/vyxDeferredRenderable.h"
#include "engine/vyxTransformable.h"
#include "physics/vyxCPSolver.h"
#include "platform/gfx/vyxD3D8.h"

class CFrustum;

class CPMObject : public CTransformable, public CDeferredRenderable {
public:
    struct SDecalEntry {
        std::uint32_t triangle = 0;
        float u[3] = {0.0f, 0.0f, 0.0f};
        float v[3] = {0.0f, 0.0f, 0.0f};
    };
    struct SDecal {
        CTextureRef texture;
        std::uint32_t textureFactor = 0xFFFFFFFF;
        std::vector<SDecalEntry> entries;
    };
    // The device's viewport fields, kept as plain values.
    struct SViewport {
        DWORD x = 0, y = 0, width = 0, height = 0;
        float minZ = 0.0f, maxZ = 1.0f;
    };

    CPMObject();
    ~CPMObject() override;

    // Stores the template, names the script prefix after its file title and gives the object its
    // per-vertex arrays at once (the unposed template shape).
    void SetTemplate(CPMTemplate* tmpl);
    CPMTemplate* GetTemplate() const { return m_template; }

    int GetAnimationID() const { return m_animation; }
    void SetAnimationByID(int index) { m_animation = index; }
    float GetFrame() const { return m_frame; }
    float GetPrevFrame() const { return m_prevFrame; }
    // Children linked to bones follow at once.
    void SetFrame(float frame);

    // Per-vertex arrays: records of x, y, z, w (w = 1).
    unsigned GetVertexCount() const { return m_vertexCount; }
    float* GetVertices() { return m_vertices.empty() ? nullptr : m_vertices.data(); }
    const float* GetVertices() const { return m_vertices.empty() ? nullptr : m_vertices.data(); }
    Vector3D GetVertex(unsigned i) const {
        return Vector3D(m_vertices[i * 4], m_vertices[i * 4 + 1], m_vertices[i * 4 + 2]);
    }
    const std::vector<Vector3D>& GetVertexNormals() const { return m_vertexNormals; }
    // Made from the vertices when first asked for after ComputeNormals: nothing in a frame reads them.
    const std::vector<Vector3D>& GetFaceNormals() const;
    // Recomputes the vertex normals (of unit length) from the current vertices; the face normals
    // follow on demand.
    void ComputeNormals();
    // The vertices changed outside posing (physics); the renderer uploads them on the next draw.
    void SetVerticesSetExternally(bool on) { m_verticesSetExternally = on; }
    bool AreVerticesSetExternally() const { return m_verticesSetExternally; }
    // Changes with every write of the vertices; the template knows which version its buffer holds.
    std::uint64_t GetVertexVersion() const { return m_vertexVersion; }
    void MarkVerticesChanged();
    // The template's deformers are writing into the vertex arrays, their script functions running:
    // the template and the arrays stay as they are until they are done.
    bool IsDeforming() const { return m_deforming > 0; }
    void MarkDeforming(bool on) { m_deforming += on ? 1 : -1; }
    int GetLastPoseTick() const { return m_lastPoseTick; }
    void SetLastPoseTick(int tick) { m_lastPoseTick = tick; }

    void GenNormals(bool on);
    bool IsGenNormals() const { return m_genNormals; }

    // Hidden materials: 1 is not drawn; any non-zero value keeps the material out of picking and decals.
    void SetMatInvis(unsigned material, std::uint8_t hidden);
    bool IsMaterialDrawHidden(unsigned material) const {
        return material < m_hiddenMaterials.size() && m_hiddenMaterials[material] == 1;
    }
    bool IsMaterialHidden(unsigned material) const {
        return material < m_hiddenMaterials.size() && m_hiddenMaterials[material] != 0;
    }

    void AddBoneTrans(const std::string& bone, const Matrix4D& matrix) { m_boneTransforms[bone] = matrix; }
    const CPMTemplate::BoneTransforms& GetBoneTransforms() const { return m_boneTransforms; }
    void LinkWithBone(const std::string& name);
    const std::string& GetLinkedBone() const { return m_linkedBone; }
    // Rides on a triangle of another model object; -1 (or a null object) unlinks. False for a
    // triangle the other object does not have.
    bool LinkWithTri(CPMObject* other, int triangle);
    CPMObject* GetLinkedObject() const { return m_linkObject; }
    int GetLinkedTriangle() const { return m_linkTriangle; }

    // Decals: a texture projected onto the triangles around a point.
    bool AddDecal(CEngine* engine, const char* textureName, const Vector3D& position, const Vector3D& normal,
                  float size, float reserved, float rotation);
    const std::vector<SDecal>& GetDecals() const { return m_decals; }
    void ClearDecals() { m_decals.clear(); }

    // Fade: the alpha rises (direction > 0) or falls (< 0) by the frame time.
    float GetAlpha() const { return m_alpha; }
    void SetAlpha(float alpha) { m_alpha = alpha; }
    int GetFadeDirection() const { return m_fadeDirection; }
    void SetFadeDirection(int direction) { m_fadeDirection = direction; }

    // Display switches.
    void SetDeferredDraw(bool on) { m_deferredDraw = on; }
    bool IsDeferredDraw() const { return m_deferredDraw; }
    void SetBoxTest(bool on) { m_boxTest = on; }
    bool IsBoxTest() const { return m_boxTest; }
    void SetRaiseRender(bool on) { m_raiseRender = on; }
    bool IsRaiseRender() const { return m_raiseRender; }
    void SetRaisePostRender(bool on) { m_raisePostRender = on; }
    bool IsRaisePostRender() const { return m_raisePostRender; }
    void EnableClipDistance(bool on) { m_clipByDistance = on; }
    bool IsClipDistance() const { return m_clipByDistance; }
    void SetClipDistanceFactor(float factor) { m_clipFactor = factor; }
    float GetClipDistanceFactor() const { return m_clipFactor; }
    bool WasClipped() const { return m_wasClipped; }
    void SetWasClipped(bool on) { m_wasClipped = on; }
    void SetAlphaTest(bool on) { m_alphaTest = on; }
    bool IsAlphaTest() const { return m_alphaTest; }
    void SetNoCull(bool on) { m_noCull = on; }
    bool IsNoCull() const { return m_noCull; }
    void SetUVOffset(float u, float v) { m_uOffset = u; m_vOffset = v; }
    float GetUOffset() const { return m_uOffset; }
    float GetVOffset() const { return m_vOffset; }
    void SetColor(std::uint32_t argb) { m_color = argb; }
    std::uint32_t GetColor() const { return m_color; }
    void SetSeparateVB(bool on) { m_separateVB = on; }
    bool IsSeparateVB() const { return m_separateVB; }
    IDirect3DVertexBuffer8* GetOwnVB() const { return m_ownVB; }
    void SetOwnVB(IDirect3DVertexBuffer8* buffer) { m_ownVB = buffer; }
    void ReleaseOwnVB();
    void SetLODThreshold(float value) { m_lodThreshold = value; }
    float GetLODThreshold() const { return m_lodThreshold; }
    void SetOnScreen(bool on) { m_onScreen = on; }
    bool IsOnScreen() const { return m_onScreen; }
    void DispCaust(bool on) { m_caustics = on; }
    bool IsCaustics() const { return m_caustics; }
    void SetDepthMask(bool on) { m_depthMask = on; }
    bool IsDepthMask() const { return m_depthMask; }
    void DispRefl(bool on) { m_reflectionDisplay = on; }
    bool IsReflectionDisplay() const { return m_reflectionDisplay; }
    // Own viewport for the draw; off restores the engine's.
    void SetViewport(bool on, const SViewport& viewport);
    bool HasOwnViewport() const { return m_ownViewportOn; }
    const SViewport& GetViewport() const { return m_viewport; }

    // The soft-body solver the CP_ script functions build and step.
    CCPSolver& GetSolver() { return m_solver; }

    // Bounding sphere of the last cull or triangle enumeration.
    const Vector3D& GetSphereCentre() const { return m_sphereCentre; }
    float GetSphereRadius() const { return m_sphereRadius; }
    void SetSphere(const Vector3D& centre, float radius) {
        m_sphereCentre = centre;
        m_sphereRadius = radius;
    }

    // CEngineObject / CTransformable.
    bool GetHelper(const char* name, Vector3D& position, bool local) override;
    bool OnEvict() override;
    bool OnReset(IDirect3DDevice8* device, CEngine* engine) override;
    bool InitialUpdate(CEngine* engine, CLevel* level) override;
    bool Update(CEngine* engine) override;
    int Render(IDirect3DDevice8* device, CEngine* engine) override;
    void SwitchLevel(CEngine* engine, bool entering) override;
    bool IntersectLine(CEngine* engine, CIntersectInfo& hit, const Vector3D& from, const Vector3D& to) override;
    // `context` is a CFrustum (may be null); the ids are the template's triangle numbers. The typed
    // form returns 2 when the sphere is outside the frustum, else the triangle count.
    void EnumTriangles(void* collector, void* context) override;
    int EnumTriangles(const TriangleCollector& collector, const CFrustum* frustum);
    CTransformable* AsTransformable() override { return this; }
    CPMObject* AsPMObject() override { return this; }
    float GetRadius() const override;
    // Bone-linked objects keep their own world matrix: local x bone x the parent's placement.
    const Matrix4D* GetWorldMatrix() const override;
    void RecalcTransform() override;

    int RenderNow(IDirect3DDevice8* device, CEngine* engine);
    int RenderDeferred(IDirect3DDevice8* device, CEngine* engine) override;

private:
    // The per-vertex arrays from the template's positions.
    void BuildVertexArrays();
    void FreeVertexArrays();
    // The triangle's frame (rows u, n, w, translation p0) from the other object's current vertices.
    bool TriangleFrame(Matrix4D& frame) const;
    void ApplyTriangleLink();
    void Unlink();
    Matrix4D PickMatrix(CEngine* engine) const;

    std::vector<SDecal> m_decals;
    CPMTemplate::BoneTransforms m_boneTransforms;
    std::string m_linkedBone;
    int m_boneIndex = -1;
    int m_boneAnimation = -1;
    Matrix4D m_boneWorld{1.0f};
    bool m_boneLinked = false;
    CPMObject* m_linkObject = nullptr;
    int m_linkTriangle = -1;
    std::array<Vector3D, 3> m_linkAxes{};
    Vector3D m_linkPosition;
    std::vector<CPMObject*> m_linkedBy;   // objects riding on our triangles

    bool m_verticesSetExternally = false;
    bool m_boxTest = true;
    bool m_deferredDraw = false;
    bool m_raiseRender = true;
    bool m_raisePostRender = true;
    bool m_clipByDistance = true;
    bool m_alphaTest = false;
    bool m_noCull = false;
    float m_clipFactor = 20.0f;
    float m_uOffset = 0.0f, m_vOffset = 0.0f;
    int m_animation = 0;
    float m_frame = 0.0f;
    float m_alpha = 1.0f;
    int m_fadeDirection = 1;
    float m_prevFrame = -1.0f;
    CPMTemplate* m_template = nullptr;
    std::vector<float> m_vertices;
    unsigned m_vertexCount = 0;
    std::uint64_t m_vertexVersion = 0;   // 0: the template's own shape
    int m_lastPoseTick = INT32_MIN;
    int m_deforming = 0;
    std::uint32_t m_color = 0xFFFFFFFF;
    std::vector<std::uint8_t> m_hiddenMaterials;
    mutable std::vector<Vector3D> m_faceNormals;
    mutable bool m_faceNormalsStale = false;
    std::vector<Vector3D> m_vertexNormals;
    IDirect3DVertexBuffer8* m_ownVB = nullptr;
    bool m_separateVB = false;
    Vector3D m_sphereCentre;
    float m_sphereRadius = 0.0f;
    float m_lodThreshold = 1.0f;
    bool m_genNormals = false;
    bool m_onScreen = false;
    bool m_caustics = false;
    bool m_depthMask = false;
    bool m_ownViewportOn = false;
    SViewport m_viewport;
    bool m_reflectionDisplay = false;
    bool m_wasClipped = false;
    CCPSolver m_solver;
};
