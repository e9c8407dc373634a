// Draws model objects with their template: culling, the template's shared static buffers, the
// object's posed and deformed vertices brought into them, the material batches with sun light and
// fade, transparent triangles and decals to the engine's sorted triangles, the caustics pass under
// water and the environment-map pass. CPMTemplate's drawing calls land here.
#pragma once

#include <cstdint>

#include "math/vyxMath.h"
#include "platform/gfx/vyxD3D8.h"

class CEngine;
class CPMObject;
class CPMTemplate;

class CMeshRenderer {
public:
    static constexpr const char* kCausticsShaderName = "CausticsShader";
    static constexpr const char* kCausticsShaderFile = "Shaders/caust2.vsh";

    // Triangles drawn in the object's batches and its environment pass; 0 when culled or failed.
    static int RenderObject(CPMTemplate& tmpl, IDirect3DDevice8* device, CEngine* engine, CPMObject* object);
    // Poses and deforms the object's vertices when due; true when they changed.
    static bool UpdateVertices(CPMTemplate& tmpl, CEngine* engine, CPMObject* object);
    // The batches of the object (pass 1: only those with an environment map), through the static
    // buffers when the template has them, else streamed through the engine's dynamic buffer.
    static int DrawMesh(CPMTemplate& tmpl, IDirect3DDevice8* device, CEngine* engine, CPMObject* object, int pass);
    static int DrawStatic(CPMTemplate& tmpl, IDirect3DDevice8* device, CEngine* engine, CPMObject* object, int pass);
    // The additive caustics pass over the object's opaque batches. Triangles drawn, or -1 when the
    // shader cannot be made (the states are restored either way).
    static int CausticsPass(CPMTemplate& tmpl, IDirect3DDevice8* device, CEngine* engine, CPMObject* object);
    // The caustics shader handle is shared by every template and scene; any eviction forgets it.
    static void ForgetCausticsShader() { s_causticsShader = 0; }
    static DWORD GetCausticsShader() { return s_causticsShader; }
    // The shared handle, made from its file (position, normal, texture coordinates) when there is
    // none; 0 when it cannot be made.
    static DWORD CausticsShader(CEngine* engine, IDirect3DDevice8* device);
    // The caustics shader's constants for the engine's current world, view and projection: the sun
    // (toward the light, any length), the depth factor (c21), the fog end (c23.y) and the texture
    // scale (c23.w).
    static void SetCausticsConstants(IDirect3DDevice8* device, CEngine* engine, Vector3D sunDirection,
                                     float depthFactor, float fogEnd, float scale);

    // Writes the object's current vertices and normals into the template's static vertex buffer
    // (and its CPU copy) unless the buffer already holds them. False when the lock fails.
    static bool UploadVertices(CPMTemplate& tmpl, CPMObject* object);

private:
    static DWORD s_causticsShader;
};
