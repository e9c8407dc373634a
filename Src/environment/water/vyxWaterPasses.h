// The drawing of the water mesh once its vertex buffer is filled: the lights and material, the
// horizon skirt, the environment-mapped bump passes (refraction base, reflection blend, specular)
// or the one textured pass without them, the foam, and the states given back afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "math/vyxMatrix4D.h"
#include "math/vyxVector3D.h"
#include "platform/gfx/vyxD3D8.h"

class CEngine;
class CMaterial;
class CTexture;
struct CWaterStrip;

class CWaterPasses {
public:
    // The mesh's vertex: position, normal, diffuse, one texture coordinate (36 bytes).
    struct SVertex {
        float x, y, z;
        float nx, ny, nz;
        D3DCOLOR colour;
        float u, v;
    };
    static constexpr DWORD kFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    static constexpr int kSkirtVertices = 24;
    // The mesh and its eight neighbours around the camera.
    static constexpr int kMaxTiles = 9;

    // One bump-environment matrix (m00, 0, 0, m11) and its luminance scale.
    struct SBump {
        float m00 = 0.0f, m11 = 0.0f, luminance = 0.0f;
    };

    struct SFrame {
        IDirect3DVertexBuffer8* vertexBuffer = nullptr;
        IDirect3DIndexBuffer8* indexBuffer = nullptr;
        const std::vector<CWaterStrip>* strips = nullptr;
        std::vector<Vector3D> tiles;   // world offsets of the visible copies of the mesh
        UINT copyVertices = 0;         // tile i draws the buffer's vertices from i x copyVertices
        bool below = false;
        bool embm = true;
        bool specular = true;   // WaterSpecular
        bool foam = true;
        bool skirt = false;
        bool sky = false;       // light 0 is the sun's
        float time = 0.0f;
        std::array<SVertex, kSkirtVertices> skirtVertices{};
        const std::array<IDirect3DTexture8*, 26>* bumpFrames = nullptr;
        // The render targets that hold a picture of the scene; null skips their passes.
        IDirect3DTexture8* refraction = nullptr;
        IDirect3DTexture8* reflection = nullptr;
        IDirect3DTexture8* mirror = nullptr;
        CTexture* ocean = nullptr;
        CTexture* foamTexture = nullptr;
        const CMaterial* material = nullptr;
        D3DCOLOR waterFog = 0;
        D3DCOLOR engineFog = 0;
        SBump base, blend, specularBump;
    };

    // (integer part of v) mod count, for animation frames from the time; 0 for a time no integer holds.
    static int FrameIndex(double v, int count);
    // The projective matrix from camera-space positions to the screen-space texture coordinates of
    // the render targets: (0.58 x / z + 0.5, -0.8 y / z + 0.5).
    static D3DMATRIX ScreenProjection();
    // The square ring from 1.3 x the mesh's width to 50000 around the camera, at height y.
    static std::array<SVertex, kSkirtVertices> MakeSkirt(float cameraX, float cameraZ, float meshWidth, float y,
                                                         float textureScale);
    // How much of the day the sun's light brings, 0 at night to 1: its brightness.
    static float Daylight(const D3DLIGHT8& sun);
    // The light the water takes from the sun: by day a brighter, bluer diffuse and a strong specular.
    static D3DLIGHT8 WaterLight(const D3DLIGHT8& sun);
    // The water fog colour: the engine's fog colour scaled by the globals FFR, FFG, FFB, each channel
    // held to 0..1; alpha 255.
    static D3DCOLOR WaterFog(float ffr, float ffg, float ffb, float r, float g, float b);

    // The world matrix, in the engine and on the device.
    static void SetWorld(IDirect3DDevice8* device, CEngine* engine, const Matrix4D& world);

    // Draws everything after the vertex buffer fill; the summed triangle count.
    static int Draw(IDirect3DDevice8* device, CEngine* engine, const SFrame& frame);

private:
    static int DrawTiles(IDirect3DDevice8* device, CEngine* engine, const SFrame& frame);
    static int DrawSkirt(IDirect3DDevice8* device, CEngine* engine, const SFrame& frame);
    // The three bump passes over `draw` (the tiles or the skirt); the textured pass in place of the
    // base pass without a refraction picture.
    template <typename DrawFn>
    static int EmbmPasses(IDirect3DDevice8* device, const SFrame& frame, IDirect3DTexture8* bumpFrame, bool skirt,
                          DrawFn draw);
    // Stage 0 moves stage 1's screen-space look-up of `target` by the bump frame's slopes.
    static void SetBumpStages(IDirect3DDevice8* device, IDirect3DTexture8* bumpFrame, const SBump& bump,
                              IDirect3DTexture8* target);
    // The states of the one pass without EMBM: the sea's own texture, lit.
    static void SetTexturedStates(IDirect3DDevice8* device, const SFrame& frame);
    static int FoamPass(IDirect3DDevice8* device, CEngine* engine, const SFrame& frame);
    static void SetBump(IDirect3DDevice8* device, const SBump& bump);
};
