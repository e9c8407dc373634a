// A back buffer the window holds (drawn straight into the window's bottom-up rows, its depth buffer
// standing in for the depth surface) gives the same pixels as one the device's texture holds. Each
// case draws once on a window without a display (the texture) and once on SDL's offscreen window,
// whose buffers the device draws into, and the two read-backs must agree to the byte.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "GfxTestFixture.h"
#include "platform/gfx/vyxGLFunctions.h"
#include "platform/window/vyxWindows.h"

namespace {

// Every quad, viewport, clear rect and copy below is placed in this 64 by 48 back buffer; 64:48 is
// the 4:3 that the projection's y scale matches.
constexpr UINT kW = 64, kH = 48;

// Pre-transformed positions in pixels; rhw 1 leaves them as given.
struct ScreenVertex {   // XYZRHW | DIFFUSE
    float x, y, z, rhw;
    D3DCOLOR colour;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

struct WorldVertex {   // XYZ | DIFFUSE
    float x, y, z;
    D3DCOLOR colour;
};
constexpr DWORD kWorldFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// With lighting off, stage 0 passes the diffuse colour and alpha straight through, so each pixel
// is the vertex colour and the two back buffers can be compared byte for byte.
void Untextured(IDirect3DDevice8* device) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
}

// A fan over the four corners gives two triangles covering x0..x1 by y0..y1; z is the depth each
// pixel is tested and written with.
void Quad(IDirect3DDevice8* device, float x0, float y0, float x1, float y1, float z, D3DCOLOR colour) {
    const ScreenVertex quad[4] = {{x0, y0, z, 1.0f, colour}, {x1, y0, z, 1.0f, colour},
                                  {x1, y1, z, 1.0f, colour}, {x0, y1, z, 1.0f, colour}};
    device->SetVertexShader(kScreenFvf);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex)), D3D_OK);
}

// Two triangles of opposite winding under a perspective camera, culled as the state says.
void WoundTriangles(IDirect3DDevice8* device, DWORD cull) {
    // With _34 = 1 each vertex's w is its z, and _33 = 1 with _43 = -0.1 make depth (z - 0.1) / z.
    // That is 0.9 for the triangle at z 1 and 0.95 for the one at z 2, whose x and y the divide
    // also halves.
    D3DMATRIX identity{}, projection{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    projection._11 = 1.0f;
    projection._22 = 4.0f / 3.0f;
    projection._33 = 1.0f;
    projection._34 = 1.0f;
    projection._43 = -0.1f;
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    // D3DCULL_CCW drops the anticlockwise triangle, D3DCULL_CW the clockwise one, and D3DCULL_NONE
    // neither.
    device->SetRenderState(D3DRS_CULLMODE, cull);
    const WorldVertex clockwise[3] = {{-0.9f, 0.6f, 1.0f, 0xFFFF4000u}, {-0.1f, 0.6f, 1.0f, 0xFFFF4000u},
                                      {-0.5f, -0.6f, 1.0f, 0xFFFF4000u}};
    const WorldVertex anticlockwise[3] = {{0.1f, -0.6f, 2.0f, 0xFF40FF00u}, {0.9f, -0.6f, 2.0f, 0xFF40FF00u},
                                          {0.5f, 0.7f, 2.0f, 0xFF40FF00u}};
    device->SetVertexShader(kWorldFvf);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof(WorldVertex)), D3D_OK);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, anticlockwise, sizeof(WorldVertex)), D3D_OK);
}

// A rectangle of a texture level drawn into, copied into the back buffer through system memory.
void CopyIntoBackBuffer(IDirect3DDevice8* device, IDirect3DSurface8* level, UINT width, UINT height, const RECT& from,
                        const POINT& to, IDirect3DSurface8* back) {
    // The level is staged whole in a system-memory image of its size, then only the `from`
    // rectangle is copied to `to` on the back buffer; ASSERT_EQ leaves early if the image cannot
    // be made.
    IDirect3DSurface8* image = nullptr;
    ASSERT_EQ(device->CreateImageSurface(width, height, D3DFMT_A8R8G8B8, &image), D3D_OK);
    EXPECT_EQ(device->CopyRects(level, nullptr, 0, image, nullptr), D3D_OK);
    EXPECT_EQ(device->CopyRects(image, &from, 1, back, &to), D3D_OK);
    image->Release();
}

// One scene: its name becomes the test's name, and `draw` gets the back buffer and depth surface
// so it can switch render targets away and back.
struct Case {
    const char* name;
    D3DFORMAT depthFormat;   // the engine's own depth surface, set with the back buffer
    std::function<void(IDirect3DDevice8*, IDirect3DSurface8* back, IDirect3DSurface8* depth)> draw;
};

// SetUp is empty so the fixture opens nothing by itself; each Draw opens its own device, once per
// mode.
class WindowBackBuffer : public GfxTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {}

    // The case drawn on a fresh device, read back; `windowRows` gets the window's own back buffer
    // read before any Present (what a device drawing straight into the window has put there).
    std::vector<std::uint8_t> Draw(bool headless, std::vector<std::uint8_t>* windowRows = nullptr) {
        Open(headless);
        D3DPRESENT_PARAMETERS pp = Params(window, D3DFMT_A8R8G8B8, kW, kH);
        // No automatic depth buffer: the case's own depth surface, made with its format, is bound
        // with the back buffer below.
        pp.EnableAutoDepthStencil = FALSE;
        EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
                  D3D_OK);
        std::vector<std::uint8_t> pixels;
        // A failed CreateDevice returns an empty result, which then fails the size check in the
        // test.
        if (!device) return pixels;
        IDirect3DSurface8* back = nullptr;
        IDirect3DSurface8* depth = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        EXPECT_EQ(device->CreateDepthStencilSurface(kW, kH, GetParam().depthFormat, D3DMULTISAMPLE_NONE, &depth),
                  D3D_OK);
        EXPECT_EQ(device->SetRenderTarget(back, depth), D3D_OK);
        Untextured(device);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        // The clear's alpha byte 0x80 is not full, which the blend on destination alpha in
        // StencilAndAlpha depends on.
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x80203040u, 1.0f, 0), D3D_OK);
        GetParam().draw(device, back, depth);
        // Read before ReadBack and teardown, while the frame is still in the window's back buffer.
        if (windowRows) *windowRows = WindowBackRows();
        pixels = ReadBack();
        // Stream and texture bindings are dropped first, so the release counts checked just below
        // can reach zero.
        device->SetStreamSource(0, nullptr, 0);
        for (DWORD stage = 0; stage < 8; ++stage) device->SetTexture(stage, nullptr);
        back->Release();
        depth->Release();
        EXPECT_EQ(device->Release(), 0u);
        device = nullptr;
        EXPECT_EQ(d3d->Release(), 0u);
        d3d = nullptr;
        // Platform state and the headless flag are reset so the second Draw, in the other mode,
        // starts from scratch.
        vyxPlatform::ResetForTests();
        vyxPlatform::SetHeadless(false);
        return pixels;
    }

    // The window's back buffer, rows top-down, as B, G, R, A bytes.
    std::vector<std::uint8_t> WindowBackRows() {
        std::vector<std::uint8_t> rows;
        auto* native = static_cast<SDL_Window*>(vyxPlatform::GetNativeWindow(window));
        // Empty unless the window's GL context is current, that is, unless the device is drawing
        // into this window.
        if (!native || SDL_GL_GetCurrentWindow() != native) return rows;
        vyxPlatform::gfx::CGLFunctions gl;
        const char* missing = "";
        if (!gl.Load(&SDL_GL_GetProcAddress, &missing)) return rows;
        // The read framebuffer and read buffer in use are saved, pointed at the window's back
        // buffer for one read, then restored, so the device's own later reads are not redirected.
        GLint framebuffer = 0, buffer = 0;
        gl.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &framebuffer);
        gl.glGetIntegerv(GL_READ_BUFFER, &buffer);
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        gl.glReadBuffer(GL_BACK);
        std::vector<std::uint8_t> bottomUp(static_cast<std::size_t>(kW) * kH * 4);
        gl.glReadPixels(0, 0, kW, kH, GL_BGRA, GL_UNSIGNED_BYTE, bottomUp.data());
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
        gl.glReadBuffer(static_cast<GLenum>(buffer));
        // GL returns rows bottom-up. Counting y down from 47 appends GL's top row first, giving
        // top-down rows like ReadBack.
        for (UINT y = kH; y-- > 0;)
            rows.insert(rows.end(), bottomUp.begin() + y * kW * 4, bottomUp.begin() + (y + 1) * kW * 4);
        return rows;
    }
};

TEST_P(WindowBackBuffer, GivesThePixelsOfTheTexture) {
    // The headless device, whose back buffer a texture holds, is drawn first as the reference.
    const std::vector<std::uint8_t> texture = Draw(true);
    std::vector<std::uint8_t> window;
    const std::vector<std::uint8_t> drawn = Draw(false, &window);
    // 64 × 48 pixels of four bytes each: 12288 bytes.
    ASSERT_EQ(texture.size(), static_cast<std::size_t>(kW) * kH * 4);
    ASSERT_EQ(drawn.size(), texture.size());
    // Compared pixel by pixel so a failure names the first position that differs.
    for (UINT y = 0; y < kH; ++y)
        for (UINT x = 0; x < kW; ++x)
            ASSERT_EQ(PixelAt(drawn, kW, x, y), PixelAt(texture, kW, x, y)) << "at " << x << ", " << y;
}

const Case kCases[] = {
    {"Winding", D3DFMT_D24S8,
     [](IDirect3DDevice8* d, IDirect3DSurface8*, IDirect3DSurface8*) {
         // Each pass culls one winding: the first draws only `clockwise`, the second only
         // `anticlockwise`, and both end up on screen.
         WoundTriangles(d, D3DCULL_CCW);
         WoundTriangles(d, D3DCULL_CW);
     }},
    {"ViewportClearsAndDepth", D3DFMT_D24S8,
     [](IDirect3DDevice8* d, IDirect3DSurface8*, IDirect3DSurface8*) {
         // Viewport from (8, 4), 40 by 30 pixels, depth 0 to 1.
         const D3DVIEWPORT8 viewport{8, 4, 40, 30, 0.0f, 1.0f};
         EXPECT_EQ(d->SetViewport(&viewport), D3D_OK);
         // Rects partly outside the viewport, the second reaching the buffer's far corner.
         const D3DRECT rects[2] = {{0, 0, 20, 10}, {30, 20, 64, 48}};
         EXPECT_EQ(d->Clear(2, rects, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
         // The quads overlap on 20..30 by 12..26. Red at 0.3 is nearer than green at 0.6, so red
         // stays there.
         Quad(d, 10.0f, 6.0f, 30.0f, 26.0f, 0.3f, 0xFFFF0000u);
         Quad(d, 20.0f, 12.0f, 44.0f, 40.0f, 0.6f, 0xFF00FF00u);   // behind the red where they meet
         WoundTriangles(d, D3DCULL_NONE);
     }},
    {"StencilAndAlpha", D3DFMT_D24S8,
     [](IDirect3DDevice8* d, IDirect3DSurface8*, IDirect3DSurface8*) {
         // Stencil starts at 0; the first quad, always passing and incrementing, leaves 1 over
         // 4..40 by 4..30.
         EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3D_OK);
         d->SetRenderState(D3DRS_STENCILENABLE, TRUE);
         d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
         d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
         Quad(d, 4.0f, 4.0f, 40.0f, 30.0f, 0.5f, 0x40FFFFFFu);
         // Only where stencil equals 1, so the second quad shows just on the overlap 20..40 by
         // 10..30.
         d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
         d->SetRenderState(D3DRS_STENCILREF, 1);
         d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
         d->SetRenderState(D3DRS_ZENABLE, FALSE);
         Quad(d, 20.0f, 10.0f, 60.0f, 44.0f, 0.5f, 0xFF8000FFu);
         d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
         // Blending on the alpha the back buffer holds.
         d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
         // Result = source × (1 − destination alpha) + destination. Where the second quad left
         // alpha 0xFF the row is unchanged; where the clear's 0x80 remains, about half of each
         // 0x60 channel is added.
         d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_INVDESTALPHA);
         d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
         Quad(d, 0.0f, 20.0f, 64.0f, 30.0f, 0.5f, 0xFF606060u);
     }},
    {"DrawingIntoATextureAndBack", D3DFMT_D24S8,
     [](IDirect3DDevice8* d, IDirect3DSurface8* back, IDirect3DSurface8* depth) {
         // Red at depth 0.2 over 8..40, written to the back buffer's depth surface before the
         // target changes.
         Quad(d, 8.0f, 8.0f, 40.0f, 40.0f, 0.2f, 0xFFFF0000u);
         IDirect3DTexture8* target = nullptr;
         // A 32 by 32 target with its own 32 by 32 depth surface, cleared to depth 0, so nothing
         // on it touches the back buffer's depth.
         ASSERT_EQ(d->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target), D3D_OK);
         IDirect3DSurface8* level = nullptr;
         IDirect3DSurface8* ownDepth = nullptr;
         target->GetSurfaceLevel(0, &level);
         EXPECT_EQ(d->CreateDepthStencilSurface(32, 32, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, &ownDepth), D3D_OK);
         EXPECT_EQ(d->SetRenderTarget(level, ownDepth), D3D_OK);
         EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00FFFFu, 0.0f, 0), D3D_OK);
         EXPECT_EQ(d->SetRenderTarget(back, depth), D3D_OK);
         // The red quad's depth held across the other target: the green one stays behind it.
         Quad(d, 24.0f, 24.0f, 60.0f, 44.0f, 0.5f, 0xFF00FF00u);
         // The texture drawn into shows where it is copied to.
         CopyIntoBackBuffer(d, level, 32, 32, RECT{0, 0, 8, 8}, POINT{50, 2}, back);
         ownDepth->Release();
         level->Release();
         target->Release();
     }},
    {"TheDepthSurfaceDrawnWithATextureAndBack", D3DFMT_D24S8,
     [](IDirect3DDevice8* d, IDirect3DSurface8* back, IDirect3DSurface8* depth) {
         Quad(d, 8.0f, 8.0f, 40.0f, 40.0f, 0.2f, 0xFFFF0000u);
         IDirect3DTexture8* target = nullptr;
         // Sized kW by kH, the size of the shared depth surface it is bound with.
         ASSERT_EQ(d->CreateTexture(kW, kH, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target), D3D_OK);
         IDirect3DSurface8* level = nullptr;
         target->GetSurfaceLevel(0, &level);
         // The depth the back buffer's draws left is what the texture's draws meet...
         EXPECT_EQ(d->SetRenderTarget(level, depth), D3D_OK);
         // Only colour is cleared, so the red quad's depth 0.2 is kept. The white quad at 0.4
         // fails there and writes 0.4 elsewhere; the blue one at 0.1 covers 30..64 by 0..20.
         EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
         Quad(d, 0.0f, 0.0f, 64.0f, 48.0f, 0.4f, 0xFFFFFFFFu);
         Quad(d, 30.0f, 0.0f, 64.0f, 20.0f, 0.1f, 0xFF0000FFu);
         // ...and what they leave the back buffer's next draws meet.
         EXPECT_EQ(d->SetRenderTarget(back, depth), D3D_OK);
         // Back on the back buffer, green at 0.3 passes only where white left 0.4. It fails behind
         // the red (0.2) and blue (0.1) depths.
         Quad(d, 0.0f, 0.0f, 64.0f, 48.0f, 0.3f, 0xFF00FF00u);
         // The texture's top half, rows 0..24, goes into the back buffer's bottom half.
         CopyIntoBackBuffer(d, level, kW, kH, RECT{0, 0, 64, 24}, POINT{0, 24}, back);
         level->Release();
         target->Release();
     }},
    {"LockedWritesAndPresents", D3DFMT_D24S8,
     [](IDirect3DDevice8* d, IDirect3DSurface8* back, IDirect3DSurface8*) {
         // Yellow at depth 0.5 over 0..32 by 0..24; the locked 4 by 6 area at (30, 20) straddles
         // its corner.
         Quad(d, 0.0f, 0.0f, 32.0f, 24.0f, 0.5f, 0xFFFFFF00u);
         D3DLOCKED_RECT locked;
         const RECT area{30, 20, 34, 26};
         ASSERT_EQ(back->LockRect(&locked, &area, 0), D3D_OK);
         for (int y = 0; y < 6; ++y)
             for (int x = 0; x < 4; ++x) {
                 // Opaque values x × 60 + y × 40 go in the low bytes; the last, x 3 and y 5, is
                 // 380 and spills into the second byte. Rows advance by Pitch, not by four pixels.
                 const std::uint32_t value = 0xFF000000u | static_cast<std::uint32_t>(x * 60 + y * 40);
                 std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &value, 4);
             }
         EXPECT_EQ(back->UnlockRect(), D3D_OK);
         // What was drawn before a present stays for the next frame to draw over.
         EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
         // Depth 0.9 loses to yellow's 0.5 on 28..32 by 18..24, so locked pixels at x 30..31, y
         // 20..23 survive. Elsewhere it covers everything, the locked pixels included, whose depth
         // is still the clear's 1.
         Quad(d, 28.0f, 18.0f, 64.0f, 48.0f, 0.9f, 0xFF0080FFu);
         EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
     }},
    {"ADepthSurfaceTheWindowCannotHold", D3DFMT_D16,
     [](IDirect3DDevice8* d, IDirect3DSurface8*, IDirect3DSurface8*) {
         // Red at 0.2 is in front of green at 0.5 on a 16-bit depth surface. The white quad drawn
         // after Present, at 0.1, is nearest wherever it falls.
         Quad(d, 8.0f, 8.0f, 40.0f, 40.0f, 0.2f, 0xFFFF0000u);
         Quad(d, 24.0f, 24.0f, 60.0f, 44.0f, 0.5f, 0xFF00FF00u);
         EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
         Quad(d, 0.0f, 30.0f, 20.0f, 48.0f, 0.1f, 0xFFFFFFFFu);
     }},
};

// gtest names each instance after its Case name, which must stay letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, WindowBackBuffer, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Drawn frames go straight into the window (no copy at Present) when its buffers can hold them.
TEST_F(WindowBackBuffer, FramesAreDrawnStraightIntoTheWindow) {
    // Windowed, with an automatic depth buffer and no render target change, so the draw goes to
    // the device's own back buffer.
    Open(false);
    D3DPRESENT_PARAMETERS pp = Params(window, D3DFMT_A8R8G8B8, kW, kH);
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
    Untextured(device);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0), D3D_OK);
    Quad(device, 0.0f, 0.0f, 16.0f, 12.0f, 0.5f, 0xFFFF0000u);
    // Read before any Present: only a device drawing into the window can have put the quad there.
    const std::vector<std::uint8_t> window = WindowBackRows();
    ASSERT_EQ(window.size(), static_cast<std::size_t>(kW) * kH * 4);
    // (15, 11) is the quad's last pixel and (16, 11) the first past its right edge, still the
    // clear colour.
    EXPECT_EQ(PixelAt(window, kW, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(window, kW, 15, 11), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(window, kW, 16, 11), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(window, kW, 63, 47), 0xFF0000FFu);
}

}  // namespace
