// Cylindrical texture wrapping (WRAPn): quads whose coordinate runs from 0.9 to 0.1 across them,
// on a texture of four colour bands, show all four bands without wrapping and only the two beside
// the seam (0.9..1.1) with it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "DrawFixture.h"
#include "platform/gfx/vyxD3DX8.h"
#include "platform/gfx/vyxGLDevice.h"

namespace {

// Red, green, blue and white, one per quarter of the texture.
constexpr D3DCOLOR kBands[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
// Sixteen texels give band index x × 4 / 16: texels 0..3 are band 0 and 12..15 band 3.
constexpr UINT kTexels = 16;   // four texels a band

struct WrapVertex {   // XYZ | DIFFUSE | SPECULAR | TEX1
    float x, y, z;
    D3DCOLOR diffuse, specular;
    float u, v;
};

class Wrap : public DrawTest {
protected:
    // Bands across u, or across v with `alongV`.
    IDirect3DTexture8* Bands(bool alongV) {
        // The texel's coordinate along the chosen axis picks the band; the other axis is ignored.
        return Texture(kTexels, kTexels, [alongV](UINT x, UINT y) { return kBands[(alongV ? y : x) * 4 / kTexels]; });
    }

    // The whole screen, the coordinate along the axis running from `a` (left or top) to `b`.
    HRESULT SeamQuad(float a, float b, bool alongV) {
        // Edges half a pixel outside the first and last pixel centres make the quad cover exactly
        // kWidth by kHeight pixels. Pixel i's centre then sits at fraction (i + 0.5) / length, the
        // point ExpectBands samples.
        const float x0 = -0.5f, y0 = -0.5f, x1 = kWidth - 0.5f, y1 = kHeight - 0.5f;
        const auto vertex = [&](float x, float y, float t) {
            // The other coordinate stays at 0.5, mid-texture.
            return ScreenVertex{x, y, 0.5f, 1.0f, 0xFFFFFFFF, alongV ? 0.5f : t, alongV ? t : 0.5f};
        };
        // Across u the left corners get `a` and the right ones `b`; along v the top corners get
        // `a` and the bottom ones `b`.
        const ScreenVertex quad[4] = {vertex(x0, y0, a), vertex(x1, y0, alongV ? a : b), vertex(x1, y1, b),
                                      vertex(x0, y1, alongV ? b : a)};
        device->SetVertexShader(kScreenFvf);
        return device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex));
    }

    // Binds the texture to `stage` but points only stage 0's first colour argument at the texture.
    void Textured(IDirect3DTexture8* texture, DWORD stage = 0) {
        device->SetTexture(stage, texture);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    }

    // Along the middle row (or column) from pixel `from` to `to`: the band the coordinate running
    // from `a` to `b` reaches there, interpolated the short way round the seam when `wrapped`.
    static void ExpectBands(const std::vector<std::uint8_t>& px, float a, float b, bool alongV, bool wrapped,
                            int from = 0, int to = -1, int line = -1) {
        const int length = alongV ? kHeight : kWidth;
        if (to < 0) to = length - 1;
        if (line < 0) line = alongV ? kWidth / 2 : kHeight / 2;
        // Wrapping moves b by whole turns to within half of a. For 0.9 to 0.1, round(-0.8) is -1,
        // so b becomes 1.1 and the coordinate crosses the seam instead of running back.
        if (wrapped) b -= std::round(b - a);
        int checked = 0;
        for (int i = from; i <= to; ++i) {
            const float t = a + (b - a) * (i + 0.5f) / length;
            // The fraction of t times four is the position among the bands: t 1.05 gives 0.2, band
            // 0; t 0.95 gives 3.8, band 3.
            const float bands = (t - std::floor(t)) * 4.0f;
            // Pixels within 0.15 of a band edge are left out, since the band sampled there is
            // uncertain.
            if (std::fabs(bands - std::round(bands)) < 0.15f) continue;   // too near a band's edge
            // & 3 keeps the index within 0..3.
            const D3DCOLOR expected = kBands[static_cast<int>(bands) & 3];
            const D3DCOLOR got = alongV ? PixelAt(px, kWidth, line, i) : PixelAt(px, kWidth, i, line);
            EXPECT_EQ(got, expected) << "pixel " << i << " at coordinate " << t;
            ++checked;
        }
        // At least half the pixels must have been checked, so skipping near edges cannot empty the
        // test.
        EXPECT_GT(checked, (to - from) / 2);
    }

    std::vector<DWORD> Assemble(const std::string& text) {
        ID3DXBuffer* code = nullptr;
        ID3DXBuffer* errors = nullptr;
        // On failure `code` stays null and the result is empty.
        EXPECT_EQ(D3DXAssembleShader(text.data(), static_cast<UINT>(text.size()), 0, nullptr, &code, &errors), D3D_OK);
        std::vector<DWORD> tokens;
        if (code) {
            // The buffer's size is in bytes and each token is four.
            tokens.resize(code->GetBufferSize() / 4);
            std::memcpy(tokens.data(), code->GetBufferPointer(), tokens.size() * 4);
            code->Release();
        }
        if (errors) errors->Release();
        return tokens;
    }
};

}  // namespace

TEST_F(Wrap, EachBitWrapsItsOwnComponent) {
    struct Case {
        DWORD wrap;
        bool alongV;
        bool wrapped;
    };
    // WRAP0 applies to coordinate set 0. The U bit wraps only a seam across u, the V bit only a
    // seam across v, and W wraps nothing on this 2D texture.
    const Case cases[] = {
        {0, false, false},
        {D3DWRAP_U, false, true},
        {D3DWRAP_V, false, false},
        {D3DWRAP_V, true, true},
        {D3DWRAP_U, true, false},
        {D3DWRAP_W, false, false},
        {D3DWRAP_U | D3DWRAP_V | D3DWRAP_W, false, true},
        {D3DWRAP_U | D3DWRAP_V | D3DWRAP_W, true, true},
    };
    IDirect3DTexture8* acrossU = Bands(false);
    IDirect3DTexture8* acrossV = Bands(true);
    for (const Case& c : cases) {
        SCOPED_TRACE("WRAP0 " + std::to_string(c.wrap) + (c.alongV ? ", seam across v" : ", seam across u"));
        // Cleared each case so no band from the previous quad survives.
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        device->SetRenderState(D3DRS_WRAP0, c.wrap);
        Textured(c.alongV ? acrossV : acrossU);
        ASSERT_EQ(SeamQuad(0.9f, 0.1f, c.alongV), D3D_OK);
        ExpectBands(ReadBack(), 0.9f, 0.1f, c.alongV, c.wrapped);
    }
}

TEST_F(Wrap, CoordinatesWithinHalfOfEachOtherAreLeftAlone) {
    // Both ways round: a quad from 0.2 to 0.6 and one that crosses the seam from 0.8 to 1.25.
    Textured(Bands(false));
    // Wrapping is on, yet both spans differ by less than half (0.4 and 0.45). The short way is
    // then the direct one, so the expected bands are the unwrapped ones.
    device->SetRenderState(D3DRS_WRAP0, D3DWRAP_U);
    for (const auto& [a, b] : {std::pair{0.2f, 0.6f}, std::pair{0.8f, 1.25f}}) {
        SCOPED_TRACE(std::to_string(a) + " to " + std::to_string(b));
        ASSERT_EQ(SeamQuad(a, b, false), D3D_OK);
        ExpectBands(ReadBack(), a, b, false, false);
    }
}

TEST_F(Wrap, TurningWrappingOffDrawsAsBeforeAndReusesThePrograms) {
    // ProgramCount exists only on the GL device, so the test needs the device to be one.
    auto* gl = dynamic_cast<vyxPlatform::gfx::CGLDevice*>(device);
    ASSERT_NE(gl, nullptr);
    Textured(Bands(false));
    std::size_t programs = 0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const DWORD wrap : {D3DWRAP_U, DWORD(0)}) {
            device->SetRenderState(D3DRS_WRAP0, wrap);
            ASSERT_EQ(SeamQuad(0.9f, 0.1f, false), D3D_OK);
            ExpectBands(ReadBack(), 0.9f, 0.1f, false, wrap != 0);
        }
        // Counted once the first round has made the programs both states need; the second round
        // must add none.
        if (round == 0) programs = gl->ProgramCount();
    }
    EXPECT_EQ(gl->ProgramCount(), programs);

    // A wrap state for a coordinate no stage reads makes no program of its own.
    device->SetRenderState(D3DRS_WRAP3, D3DWRAP_U);
    ASSERT_EQ(SeamQuad(0.9f, 0.1f, false), D3D_OK);
    ExpectBands(ReadBack(), 0.9f, 0.1f, false, false);
    EXPECT_EQ(gl->ProgramCount(), programs);
}

TEST_F(Wrap, LinesAndPointsAreNotWrapped) {
    Textured(Bands(false));
    device->SetRenderState(D3DRS_WRAP0, D3DWRAP_U);
    const int row = 10;
    const ScreenVertex line[2] = {{-0.5f, float(row), 0.5f, 1.0f, 0xFFFFFFFF, 0.9f, 0.5f},
                                  {kWidth - 0.5f, float(row), 0.5f, 1.0f, 0xFFFFFFFF, 0.1f, 0.5f}};
    device->SetVertexShader(kScreenFvf);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(ScreenVertex)), D3D_OK);
    // Checks row 10 from pixel 2 to kWidth - 3 as unwrapped: the line runs from 0.9 to 0.1 through
    // all four bands.
    ExpectBands(ReadBack(), 0.9f, 0.1f, false, false, 2, kWidth - 3, row);

    const ScreenVertex point = {20.0f, 30.0f, 0.5f, 1.0f, 0xFFFFFFFF, 0.6f, 0.5f};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof(ScreenVertex)), D3D_OK);
    // u 0.6 is 2.4 bands in, band 2.
    EXPECT_EQ(Pixel(20, 30), kBands[2]);

    // The next triangles wrap again.
    ASSERT_EQ(SeamQuad(0.9f, 0.1f, false), D3D_OK);
    ExpectBands(ReadBack(), 0.9f, 0.1f, false, true);
}

TEST_F(Wrap, ShaderCoordinatesWrapByTheirRegister) {
    // The vertex shader copies v1 into texture coordinate register 1, which tex t1 samples, so
    // WRAP1 is the state that matters, not WRAP0.
    const std::vector<DWORD> vs = Assemble("vs.1.1\nmov oPos, v0\nmov oT1, v1\n");
    const std::vector<DWORD> ps = Assemble("ps.1.1\ntex t1\nmov r0, t1\n");
    const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT2),
                                 D3DVSD_END()};
    DWORD vertexShader = 0, pixelShader = 0;
    ASSERT_EQ(device->CreateVertexShader(declaration, vs.data(), &vertexShader, 0), D3D_OK);
    ASSERT_EQ(device->CreatePixelShader(ps.data(), &pixelShader), D3D_OK);
    device->SetVertexShader(vertexShader);
    device->SetPixelShader(pixelShader);
    // Bound to stage 1, the stage tex t1 reads.
    device->SetTexture(1, Bands(false));
    struct Vertex {
        float x, y, z, u, v;
    };
    // Positions are already in clip space and passed through by mov oPos, so the quad fills the
    // viewport with u from 0.9 on the left to 0.1 on the right.
    const Vertex quad[4] = {{-1, 1, 0.5f, 0.9f, 0.5f}, {1, 1, 0.5f, 0.1f, 0.5f}, {1, -1, 0.5f, 0.1f, 0.5f},
                            {-1, -1, 0.5f, 0.9f, 0.5f}};
    struct Case {
        D3DRENDERSTATETYPE state;
        bool wrapped;
    };
    for (const Case c : {Case{D3DRS_WRAP0, false}, Case{D3DRS_WRAP1, true}}) {
        SCOPED_TRACE("WRAP" + std::to_string(c.state - D3DRS_WRAP0));
        // Both wrap states are reset each case so only `c.state` wraps u.
        device->SetRenderState(D3DRS_WRAP0, 0);
        device->SetRenderState(D3DRS_WRAP1, 0);
        device->SetRenderState(c.state, D3DWRAP_U);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Vertex)), D3D_OK);
        ExpectBands(ReadBack(), 0.9f, 0.1f, false, c.wrapped);
    }
    // The FVF and no pixel shader are restored before the shaders are deleted.
    device->SetVertexShader(kScreenFvf);
    device->SetPixelShader(0);
    EXPECT_EQ(device->DeletePixelShader(pixelShader), D3D_OK);
    EXPECT_EQ(device->DeleteVertexShader(vertexShader), D3D_OK);
}

TEST_F(Wrap, WrappingKeepsColoursFogAndClipPlanes) {
    // Coordinates that need no wrapping: the draw must come out the same with the wrapping stage.
    Textured(Bands(false));
    // Modulation by diffuse, specular, linear fog over depth 0 to 1 and a clip plane all feed the
    // output. Losing any of them on the wrapping path would change the picture.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    device->SetRenderState(D3DRS_FOGCOLOR, 0xFF2040C0);
    // FloatToDWORD passes the float's bits as the render state value, the form fog start and end
    // take.
    device->SetRenderState(D3DRS_FOGSTART, FloatToDWORD(0.0f));
    device->SetRenderState(D3DRS_FOGEND, FloatToDWORD(1.0f));
    const float plane[4] = {-1.0f, 0.0f, 0.0f, 0.25f};   // keeps x <= 0.25
    ASSERT_EQ(device->SetClipPlane(0, plane), D3D_OK);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0);
    // u stays within 0.1..0.45 and v within 0.2..0.6, spans under half, so wrapping has nothing to
    // move.
    const WrapVertex quad[4] = {{-1, 1, 0.2f, 0xFFFF8040, 0xFF000020, 0.1f, 0.2f},
                                {1, 1, 0.4f, 0xFF80FF40, 0xFF002000, 0.45f, 0.3f},
                                {1, -1, 0.6f, 0xFF4080FF, 0xFF200000, 0.4f, 0.6f},
                                {-1, -1, 0.8f, 0xFFFFFFFF, 0xFF000000, 0.15f, 0.5f}};
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1);
    std::vector<std::uint8_t> pictures[2];
    for (int wrapped = 0; wrapped < 2; ++wrapped) {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
        device->SetRenderState(D3DRS_WRAP0, wrapped ? D3DWRAP_U | D3DWRAP_V | D3DWRAP_W : 0);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(WrapVertex)), D3D_OK);
        pictures[wrapped] = ReadBack();
    }
    ASSERT_FALSE(pictures[0].empty());
    // The picture must be identical byte for byte with and without wrapping.
    EXPECT_TRUE(pictures[0] == pictures[1]);
    // Pixel (10, 24) is on the plane's kept side and drawn; (50, 24) is cut away and keeps the
    // black clear.
    EXPECT_NE(PixelAt(pictures[1], kWidth, 10, 24), 0xFF000000u);
    EXPECT_EQ(PixelAt(pictures[1], kWidth, 50, 24), 0xFF000000u);   // clipped away
}
