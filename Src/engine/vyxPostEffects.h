// The frame's post effects: the scene drawn into a texture, then composited onto the back buffer
// over the previous picture (motion blur), with an optional bloom overlay and the banded
// black-and-white TV picture.
#pragma once

#include "platform/gfx/vyxD3D8.h"

class CEngine;
struct ID3DXRenderToSurface;

class CPostEffects {
public:
    // What the frame asks of the effects; read anew every frame.
    struct SSettings {
        float blurAlpha = 1.0f;
        bool motionBlur = false;
        float bloom = 0.0f;
        float tv = 0.0f;
        bool Active() const { return motionBlur || tv > 0.0f || bloom > 0.0f; }
    };

    // The screen-space picture of a composite.
    enum EPicture { PICTURE_SCENE, PICTURE_CAPTURE, PICTURE_TV };

    CPostEffects() = default;
    ~CPostEffects() { Release(); }
    CPostEffects(const CPostEffects&) = delete;
    CPostEffects& operator=(const CPostEffects&) = delete;

    // Makes the scene texture, its render-to-surface object and the scene quad when missing; false
    // (nothing kept) when the texture cannot be made or is smaller than the viewport.
    bool Create(IDirect3DDevice8* device, const D3DVIEWPORT8& viewport, D3DFORMAT depthFormat);
    void Release();
    bool Exists() const { return m_sceneTexture != nullptr; }

    // The scene pass into the texture.
    HRESULT BeginScene(const D3DVIEWPORT8& viewport);
    void EndScene();

    // The blurred glow of the scene into the engine's temporary render texture.
    int RenderBloom(IDirect3DDevice8* device, CEngine& engine);
    // The states shared by every composite of the frame.
    void PrepareComposite(IDirect3DDevice8* device);
    // One composite's picture and, with bloom, the glow over it; inside BeginScene/EndScene.
    int DrawComposite(IDirect3DDevice8* device, CEngine& engine, EPicture picture, float alpha,
                      const SSettings& settings);

    // The TV picture's bands, shared by every engine of the process.
    static void StepTV(float frameTime, float tv);
    static float GetBandOffset(int band) { return s_bandOffsets[band]; }

    // The composite's alpha: opaque for the first composite after start and under the TV effect.
    static int CompositeAlpha(bool firstComposite, const SSettings& settings);

private:
    int DrawScene(IDirect3DDevice8* device);
    int DrawCaptureQuad(IDirect3DDevice8* device, CEngine& engine, DWORD diffuse);
    int DrawTVBands(IDirect3DDevice8* device, DWORD diffuse);
    int DrawBloomOverlay(IDirect3DDevice8* device, CEngine& engine, float bloom);

    IDirect3DTexture8* m_sceneTexture = nullptr;
    ID3DXRenderToSurface* m_rts = nullptr;
    IDirect3DVertexBuffer8* m_sceneQuad = nullptr;
    UINT m_textureWidth = 0;
    UINT m_textureHeight = 0;
    UINT m_width = 0;    // the viewport the objects were made for
    UINT m_height = 0;

    static inline float s_bandOffsets[10] = {};
    static inline float s_tvTimer = 0.0f;
};
