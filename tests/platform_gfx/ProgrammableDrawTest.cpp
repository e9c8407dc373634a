/*
 * Drives the device's programmable and fixed-function draw paths through DrawTest. Shaders are
 * assembled from text by D3DXAssembleShader, created on the device with kDeclaration, given
 * constants and drawn with a full-screen quad. The result is then compared with the expected
 * colour at one pixel or at read-back pixels. Other tests check that damaged declarations and
 * token streams are refused, that a comment token is skipped by its length, and that clip planes
 * cut in world space. They also check that a texture level can be drawn into and sampled back, and
 * that the GL device reuses its generated programs when states repeat.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DrawFixture.h"
#include "platform/gfx/vyxD3DX8.h"
#include "platform/gfx/vyxGLDevice.h"

namespace {

// Laid out like the FVF XYZ | DIFFUSE vertex and in the order kDeclaration reads it, so one array
// serves both fixed-function and shader draws.
struct PlainVertex {   // XYZ | DIFFUSE
    float x, y, z;
    D3DCOLOR colour;
};

class ProgrammableDraw : public DrawTest {
protected:
    // Returns the assembled tokens, or an empty vector after reporting the error text; the
    // buffer's byte size becomes a count of 4-byte tokens, and both buffers are released before
    // returning.
    std::vector<DWORD> Assemble(const std::string& text) {
        ID3DXBuffer* code = nullptr;
        ID3DXBuffer* errors = nullptr;
        const HRESULT result = D3DXAssembleShader(text.data(), static_cast<UINT>(text.size()), 0, nullptr, &code, &errors);
        EXPECT_EQ(result, D3D_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        std::vector<DWORD> tokens;
        if (code) {
            tokens.resize(code->GetBufferSize() / 4);
            std::memcpy(tokens.data(), code->GetBufferPointer(), tokens.size() * 4);
            code->Release();
        }
        if (errors) errors->Release();
        return tokens;
    }

    // A quad over the whole screen in clip space at depth 0.5, diffuse white.
    HRESULT Quad(DWORD colour = 0xFFFFFFFF) {
        // The fan order (-1,-1), (-1,1), (1,1), (1,-1) gives two triangles covering x and y from
        // -1 to 1.
        const PlainVertex quad[4] = {{-1, -1, 0.5f, colour}, {-1, 1, 0.5f, colour}, {1, 1, 0.5f, colour}, {1, -1, 0.5f, colour}};
        return device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(PlainVertex));
    }
};

const DWORD kDeclaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_D3DCOLOR), D3DVSD_END()};

}  // namespace

TEST_F(ProgrammableDraw, VertexAndPixelShadersDrawWithTheirConstants) {
    // Worked colour: the quad is white, so oD0 = v1 * c4 = (0.5, 0.5, 1, 1) and r0 = v0 * c1 =
    // (0.5, 0.25, 0.5, 1), which Near compares with ARGB (255, 128, 64, 128) after rounding to
    // bytes.
    const std::vector<DWORD> vs = Assemble("vs.1.1\nmov oPos, v0\nmul oD0, v1, c4\n");
    const std::vector<DWORD> ps = Assemble("ps.1.1\nmul r0, v0, c1\n");
    ASSERT_FALSE(vs.empty());
    ASSERT_FALSE(ps.empty());
    DWORD vertexShader = 0, pixelShader = 0;
    ASSERT_EQ(device->CreateVertexShader(kDeclaration, vs.data(), &vertexShader, 0), D3D_OK);
    // A created handle must be at least 0x10000, apart from the FVF codes that SetVertexShader
    // also takes when the fixed-function path is restored below.
    ASSERT_GE(vertexShader, 0x10000u);
    ASSERT_EQ(device->CreatePixelShader(ps.data(), &pixelShader), D3D_OK);
    const float half[4] = {0.5f, 0.5f, 1.0f, 1.0f}, scale[4] = {1.0f, 0.5f, 0.5f, 1.0f};
    ASSERT_EQ(device->SetVertexShaderConstant(4, half, 1), D3D_OK);
    ASSERT_EQ(device->SetPixelShaderConstant(1, scale, 1), D3D_OK);
    ASSERT_EQ(device->SetVertexShader(vertexShader), D3D_OK);
    ASSERT_EQ(device->SetPixelShader(pixelShader), D3D_OK);
    ASSERT_EQ(Quad(), D3D_OK);
    EXPECT_TRUE(Near(Pixel(30, 20), D3DCOLOR_ARGB(255, 128, 64, 128))) << Hex(Pixel(30, 20));

    // Range checks on the constants.
    EXPECT_EQ(device->SetVertexShaderConstant(95, half, 2), D3DERR_INVALIDCALL);
    // Two registers from 95 reach c96, past the c95 that vs.1.1 code may read; pixel constants end
    // at c7, so index 8 is refused as well.
    EXPECT_EQ(device->SetPixelShaderConstant(8, scale, 1), D3DERR_INVALIDCALL);
    float back[4] = {};
    // The refused calls leave c4 as set above, so its first component reads back as 0.5.
    ASSERT_EQ(device->GetVertexShaderConstant(4, back, 1), D3D_OK);
    EXPECT_EQ(back[0], 0.5f);

    // Both shaders are unbound before they are deleted; once deleted, their handles are refused by
    // the setters.
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->SetPixelShader(0);
    EXPECT_EQ(device->DeletePixelShader(pixelShader), D3D_OK);
    EXPECT_EQ(device->DeleteVertexShader(vertexShader), D3D_OK);
    EXPECT_EQ(device->SetVertexShader(vertexShader), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetPixelShader(pixelShader), D3DERR_INVALIDCALL);
}

TEST_F(ProgrammableDraw, DamagedShadersAndDeclarationsAreRefused) {
    const std::vector<DWORD> vs = Assemble("vs.1.1\nmov oPos, v0\n");
    DWORD handle = 0;
    // CreateVertexShader gets no length for the declaration, so refusing these 300 words without
    // an end means it stops looking at some bound.
    const std::vector<DWORD> longDeclaration(300, 0);   // no end token within reach
    EXPECT_EQ(device->CreateVertexShader(longDeclaration.data(), vs.data(), &handle, 0), D3DERR_INVALIDCALL);
    // Data type 9 is none of the D3DVSDT values.
    const DWORD badType[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, 9), D3DVSD_END()};
    EXPECT_EQ(device->CreateVertexShader(badType, vs.data(), &handle, 0), D3DERR_INVALIDCALL);
    // A vs.1.1 version token and the end token around a word that is no valid instruction; the
    // pixel case below does the same after the ps.1.1 version.
    const DWORD garbage[] = {0xFFFE0101u, 0x12345678u, 0x0000FFFFu};
    EXPECT_EQ(device->CreateVertexShader(kDeclaration, garbage, &handle, 0), D3DERR_INVALIDCALL);
    const DWORD pixelGarbage[] = {0xFFFF0101u, 0x7777777u, 0x0000FFFFu};
    EXPECT_EQ(device->CreatePixelShader(pixelGarbage, &handle), D3DERR_INVALIDCALL);
}

// A pixel shader whose comment holds the end token's value is read to its real end.
TEST_F(ProgrammableDraw, TheEndTokensValueInsideACommentDoesNotEndTheShader) {
    std::vector<DWORD> ps = Assemble("ps.1.1\nmov r0, c0\n");
    ASSERT_FALSE(ps.empty());
    // 0x0001FFFE is a comment token whose upper half gives its length, one word, so the 0x0000FFFF
    // after it belongs to the comment; the pair goes right after the version token.
    const DWORD comment[2] = {0x0001FFFEu, 0x0000FFFFu};  // one word of comment: the end token's value
    ps.insert(ps.begin() + 1, comment, comment + 2);
    DWORD pixelShader = 0;
    ASSERT_EQ(device->CreatePixelShader(ps.data(), &pixelShader), D3D_OK);
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    device->SetPixelShaderConstant(0, green, 1);
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->SetPixelShader(pixelShader);
    ASSERT_EQ(Quad(), D3D_OK);
    // Green on screen shows that the mov after the comment ran, so the stream was read past the
    // embedded end value.
    EXPECT_TRUE(Near(Pixel(30, 20), D3DCOLOR_ARGB(255, 0, 255, 0))) << Hex(Pixel(30, 20));
    device->SetPixelShader(0);
    EXPECT_EQ(device->DeletePixelShader(pixelShader), D3D_OK);
}

// Clip planes are world planes for fixed-function and shader draws alike.
TEST_F(ProgrammableDraw, ClipPlanesCutInWorldSpaceForBothKindsOfDraw) {
    // A view that shifts the world: a plane fixed in the world must not move with it.
    D3DMATRIX view = vyxPlatform::gfx::CDeviceState::Identity();
    view._41 = 0.5f;   // world x = 0 lands at clip x = 0.5 (pixel 48)
    device->SetTransform(D3DTS_VIEW, &view);
    const float plane[4] = {-1.0f, 0.0f, 0.0f, 0.0f};   // keeps world x <= 0
    ASSERT_EQ(device->SetClipPlane(0, plane), D3D_OK);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0);
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // Worked: the quad's world x from -1 to 1 lands at clip x -0.5 to 1.5, and the plane cuts at
    // world 0, which is clip 0.5 or pixel 48, so red stays at pixel 46 and pixel 50 is empty.
    ASSERT_EQ(Quad(0xFFFF0000), D3D_OK);
    std::vector<std::uint8_t> px = ReadBack();
    EXPECT_EQ(PixelAt(px, kWidth, 46, 20), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(px, kWidth, 50, 20), 0u);

    // The same cut under a vertex shader that applies the view itself (c0..c3, transposed).
    const std::vector<DWORD> vs = Assemble("vs.1.1\ndp4 oPos.x, v0, c0\ndp4 oPos.y, v0, c1\ndp4 oPos.z, v0, c2\n"
                                           "dp4 oPos.w, v0, c3\nmov oD0, v1\n");
    DWORD shader = 0;
    ASSERT_EQ(device->CreateVertexShader(kDeclaration, vs.data(), &shader, 0), D3D_OK);
    // Row c0 = (1, 0, 0, 0.5) with v0.w filled as 1 gives oPos.x = x + 0.5, the same shift as the
    // view matrix, so the expected pixels do not change.
    const float rows[16] = {1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device->SetVertexShaderConstant(0, rows, 4);
    device->SetVertexShader(shader);
    // Clearing to 0 removes the red of the fixed-function draw, so any colour found belongs to
    // this draw.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    ASSERT_EQ(Quad(0xFF00FF00), D3D_OK);
    px = ReadBack();
    EXPECT_EQ(PixelAt(px, kWidth, 46, 20), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(px, kWidth, 50, 20), 0u);

    // Planes off: the whole quad.
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    ASSERT_EQ(Quad(0xFF00FF00), D3D_OK);
    // Pixel 60 is at clip x 0.875, world x 0.375, which the plane had removed; with the planes off
    // it is green while the shader is still bound.
    EXPECT_EQ(Pixel(60, 20), 0xFF00FF00u);
    // Restoring an FVF unbinds the shader before it is deleted.
    device->SetVertexShader(D3DFVF_XYZ);
    device->DeleteVertexShader(shader);
}

TEST_F(ProgrammableDraw, DrawingIntoATextureLevelAndSamplingItBack) {
    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target), D3D_OK);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetRenderTarget(&back), D3D_OK);
    // Switching to the texture level resizes the viewport to its 16 texels; no depth surface is
    // given, so depth testing is turned off.
    ASSERT_EQ(device->SetRenderTarget(level, nullptr), D3D_OK);
    D3DVIEWPORT8 viewport;
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 16u);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    // The top-left quarter red: the top rows of the texture are row 0 of its storage.
    ASSERT_EQ(Rect(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFF0000), D3D_OK);
    // Back on the back buffer, the texture is drawn over pixels 0 to 15, so (2,2) shows the red
    // quarter and both (12,2) and (2,12) show the blue clear, which would fail if rows came out
    // flipped.
    ASSERT_EQ(device->SetRenderTarget(back, nullptr), D3D_OK);
    device->SetTexture(0, target);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    ASSERT_EQ(Rect(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFF), D3D_OK);
    const std::vector<std::uint8_t> px = ReadBack();
    EXPECT_EQ(PixelAt(px, kWidth, 2, 2), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(px, kWidth, 12, 2), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(px, kWidth, 2, 12), 0xFF0000FFu);
    device->SetTexture(0, nullptr);
    level->Release();
    back->Release();
    EXPECT_EQ(target->Release(), 0u);
}

TEST_F(ProgrammableDraw, RepeatedStatesReuseTheirProgram) {
    // The program counter exists only on the GL device, so the test stops if another device is in
    // use.
    auto* gl = dynamic_cast<vyxPlatform::gfx::CGLDevice*>(device);
    ASSERT_NE(gl, nullptr);
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(Quad(), D3D_OK);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    ASSERT_EQ(Quad(), D3D_OK);
    const std::size_t programs = gl->ProgramCount();
    // i % 2 gives alpha test 0, 1, 0, 1, 0, both states already drawn, while ALPHAREF changes each
    // time; an unchanged count shows that neither adds a program.
    for (int i = 0; i < 5; ++i) {
        device->SetRenderState(D3DRS_ALPHATESTENABLE, i % 2);
        device->SetRenderState(D3DRS_ALPHAREF, static_cast<DWORD>(i));
        ASSERT_EQ(Quad(), D3D_OK);
    }
    EXPECT_EQ(gl->ProgramCount(), programs);
}
