// A device with depth and helpers for drawing tests: vertices in user memory, textures filled
// through locks, and pixel reads of the back buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "GfxTestFixture.h"

class DrawTest : public GfxTest {
protected:
    static constexpr UINT kWidth = 64, kHeight = 48;

    struct ScreenVertex {   // XYZRHW | DIFFUSE | TEX1
        float x, y, z, rhw;
        D3DCOLOR colour;
        float u, v;
    };
    static constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

    struct LitVertex {   // XYZ | NORMAL
        float x, y, z;
        float nx, ny, nz;
    };

    void SetUp() override {
        GfxTest::SetUp();
        ASSERT_EQ(Create(D3DFMT_A8R8G8B8, kWidth, kHeight, true), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // Untextured drawing shows the vertex colour and alpha.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    }

    void TearDown() override {
        if (device) {
            for (DWORD stage = 0; stage < 8; ++stage) device->SetTexture(stage, nullptr);
            device->SetStreamSource(0, nullptr, 0);
            device->SetIndices(nullptr, 0);
        }
        for (IDirect3DTexture8* texture : textures) texture->Release();
        GfxTest::TearDown();
    }

    // A screen rectangle from (x0, y0) to (x1, y1) in pixels, texture coordinates 0..1.
    HRESULT Rect(float x0, float y0, float x1, float y1, D3DCOLOR colour, float z = 0.5f) {
        const ScreenVertex quad[4] = {{x0, y0, z, 1.0f, colour, 0.0f, 0.0f},
                                      {x1, y0, z, 1.0f, colour, 1.0f, 0.0f},
                                      {x1, y1, z, 1.0f, colour, 1.0f, 1.0f},
                                      {x0, y1, z, 1.0f, colour, 0.0f, 1.0f}};
        device->SetVertexShader(kScreenFvf);
        return device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex));
    }
    // The whole back buffer, pixel centres on the quad's corners' half-pixel rule.
    HRESULT FullScreen(D3DCOLOR colour) { return Rect(-0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f, colour); }

    // A managed A8R8G8B8 texture of `width` x `height` from a function of (x, y); kept until tear-down.
    template <typename F>
    IDirect3DTexture8* Texture(UINT width, UINT height, F pixel, D3DFORMAT format = D3DFMT_A8R8G8B8) {
        IDirect3DTexture8* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &texture), D3D_OK);
        if (!texture) return nullptr;
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < height; ++y)
            for (UINT x = 0; x < width; ++x) {
                auto* row = static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch;
                if (format == D3DFMT_V8U8) {
                    const std::uint16_t value = static_cast<std::uint16_t>(pixel(x, y));
                    std::memcpy(row + x * 2, &value, 2);
                } else {
                    const std::uint32_t value = pixel(x, y);
                    std::memcpy(row + x * 4, &value, 4);
                }
            }
        texture->UnlockRect(0);
        textures.push_back(texture);
        return texture;
    }
    IDirect3DTexture8* Solid(D3DCOLOR colour) {
        return Texture(4, 4, [colour](UINT, UINT) { return colour; });
    }

    D3DCOLOR Pixel(UINT x, UINT y) {
        const std::vector<std::uint8_t> px = ReadBack();
        return px.empty() ? 0 : PixelAt(px, kWidth, x, y);
    }

    // Channels within `tolerance` of each other.
    static bool Near(D3DCOLOR a, D3DCOLOR b, int tolerance = 2) {
        for (int shift = 0; shift < 32; shift += 8) {
            const int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
            if (ca - cb > tolerance || cb - ca > tolerance) return false;
        }
        return true;
    }

    std::vector<IDirect3DTexture8*> textures;
};

inline std::string Hex(D3DCOLOR c) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", c);
    return text;
}
