/*
 * Exercises the GL-backed Direct3D 8 device through the GfxTest fixture. Pixel tests run once for
 * each window kind picked by the bool parameter, then read the back buffer back as bytes to check
 * that clears, viewports, locks and presents land on exact pixels. DeviceState tests use a single
 * setup and cover the rules the device keeps: no nested scenes, clears that need depth, viewport
 * bounds, Reset, forced and window-loss cooperative levels, reference counts, CopyRects bounds and
 * the gamma ramp. Each test calls Create first, then compares the HRESULTs of the IDirect3DDevice8
 * calls.
 */
#include <gtest/gtest.h>

#include "GfxTestFixture.h"
#include "platform/gfx/vyxGLDevice.h"

// Every pixel test runs on a window without display and on an SDL window of the offscreen driver.
class Device : public GfxTest, public ::testing::WithParamInterface<bool> {
protected:
    // The parameter picks the window kind before any test body runs, so Create finds the window
    // ready.
    void SetUp() override { Open(GetParam()); }
};

// True and false produce the instance names Headless and SdlWindow in test output.
INSTANTIATE_TEST_SUITE_P(Windows, Device, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Headless") : std::string("SdlWindow");
                         });

TEST_P(Device, ClearedColourReadsBackAsExactBgraBytes) {
    ASSERT_EQ(Create(D3DFMT_A8R8G8B8), D3D_OK);
    // Only the window without display has no native window, so the null check must equal the
    // parameter.
    EXPECT_EQ(vyxPlatform::GetNativeWindow(window) == nullptr, GetParam());
    // The four bytes are distinct so their order shows in memory: A8R8G8B8 is stored as B, G, R,
    // A, that is 0x10, 0x20, 0x40, 0x80.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(0x80, 0x40, 0x20, 0x10), 1.0f, 0), D3D_OK);
    const std::vector<std::uint8_t> pixels = ReadBack();
    // The back buffer is 64x48 at 4 bytes per pixel, which gives 12288 bytes.
    ASSERT_EQ(pixels.size(), 64u * 48u * 4u);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ(pixels[i + 0], 0x10) << i;
        ASSERT_EQ(pixels[i + 1], 0x20) << i;
        ASSERT_EQ(pixels[i + 2], 0x40) << i;
        ASSERT_EQ(pixels[i + 3], 0x80) << i;
    }
}

TEST_P(Device, ClearTouchesOnlyTheViewportCountedFromTheTop) {
    ASSERT_EQ(Create(), D3D_OK);
    const D3DCOLOR blue = D3DCOLOR_ARGB(0xFF, 0, 0, 0xFF), red = D3DCOLOR_ARGB(0xFF, 0xFF, 0, 0);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, blue, 1.0f, 0), D3D_OK);
    // X=8, Y=4, width 16, height 8 covers columns 8 to 23 and rows 4 to 11, counted from the top
    // row.
    D3DVIEWPORT8 vp{8, 4, 16, 8, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, red, 1.0f, 0), D3D_OK);
    D3DVIEWPORT8 read;
    ASSERT_EQ(device->GetViewport(&read), D3D_OK);
    EXPECT_EQ(read.Y, 4u);
    EXPECT_EQ(read.Height, 8u);

    const std::vector<std::uint8_t> px = ReadBack();
    struct Probe {
        UINT x, y;
        D3DCOLOR expected;
    };
    // Rows counted from the bottom would put this viewport on rows 36 to 43 (48-4-8=36), so (8,40)
    // stays blue only if Y counts from the top.
    const Probe probes[] = {
        {8, 4, red},  {23, 11, red}, {15, 7, red},                      // inside, both corners
        {7, 4, blue}, {8, 3, blue},  {24, 11, blue}, {23, 12, blue},   // one pixel outside each edge
        {8, 40, blue},                                                  // where a bottom-up Y would land
    };
    for (const Probe& p : probes) EXPECT_EQ(PixelAt(px, 64, p.x, p.y), p.expected) << p.x << "," << p.y;
}

TEST_P(Device, ClearRectanglesAreCutToTheViewport) {
    ASSERT_EQ(Create(), D3D_OK);
    const D3DCOLOR black = D3DCOLOR_ARGB(0xFF, 0, 0, 0), green = D3DCOLOR_ARGB(0xFF, 0, 0xFF, 0);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, black, 1.0f, 0), D3D_OK);
    D3DVIEWPORT8 vp{0, 0, 32, 24, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
    // Rectangle edges are exclusive on the right and bottom: {2,2,4,4} fills (2,2) to (3,3). The
    // second rectangle is cut to columns 30 to 31 and rows 20 to 23 by the 32x24 viewport.
    const D3DRECT rects[] = {{2, 2, 4, 4}, {30, 20, 40, 30}};
    ASSERT_EQ(device->Clear(2, rects, D3DCLEAR_TARGET, green, 1.0f, 0), D3D_OK);
    const std::vector<std::uint8_t> px = ReadBack();
    EXPECT_EQ(PixelAt(px, 64, 2, 2), green);
    EXPECT_EQ(PixelAt(px, 64, 3, 3), green);
    EXPECT_EQ(PixelAt(px, 64, 4, 4), black);
    EXPECT_EQ(PixelAt(px, 64, 31, 23), green);
    EXPECT_EQ(PixelAt(px, 64, 32, 23), black);   // the rectangle goes on, the viewport does not
    EXPECT_EQ(PixelAt(px, 64, 31, 24), black);
    // A count of 1 with a null rectangle array is refused.
    EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, green, 1.0f, 0), D3DERR_INVALIDCALL);
}

TEST_P(Device, TheBackBufferKeepsItsContentAcrossPresent) {
    ASSERT_EQ(Create(), D3D_OK);
    const D3DCOLOR colour = D3DCOLOR_ARGB(0xFF, 0x12, 0x34, 0x56);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0), D3D_OK);
    // PresentCount is read before presenting and compared as a difference, not against zero.
    const unsigned long before = vyxPlatform::gfx::PresentCount();
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(vyxPlatform::gfx::PresentCount(), before + 2);
    const std::vector<std::uint8_t> px = ReadBack();
    // After two presents both corners (0,0) and (63,47) still hold the clear colour.
    EXPECT_EQ(PixelAt(px, 64, 0, 0), colour);
    EXPECT_EQ(PixelAt(px, 64, 63, 47), colour);
}

TEST_P(Device, ALockedWriteToTheBackBufferLandsWhereItWasWritten) {
    ASSERT_EQ(Create(D3DFMT_X8R8G8B8), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DLOCKED_RECT locked;
    const RECT area{5, 1, 7, 3};
    // Locking {5,1,7,3} points pBits at pixel (5,1), while the pitch stays one full 64-pixel row,
    // 256 bytes.
    ASSERT_EQ(back->LockRect(&locked, &area, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 64 * 4);
    D3DLOCKED_RECT again;
    // A second lock while the first is held is refused, and so is an unlock with no lock held.
    EXPECT_EQ(back->LockRect(&again, nullptr, 0), D3DERR_INVALIDCALL);
    auto* row = static_cast<std::uint32_t*>(locked.pBits);
    row[0] = 0xFFAABBCCu;   // (5, 1)
    row[1] = 0xFF112233u;   // (6, 1)
    ASSERT_EQ(back->UnlockRect(), D3D_OK);
    EXPECT_EQ(back->UnlockRect(), D3DERR_INVALIDCALL);
    back->Release();

    const std::vector<std::uint8_t> px = ReadBack(D3DFMT_X8R8G8B8);
    EXPECT_EQ(PixelAt(px, 64, 5, 1), 0xFFAABBCCu);
    EXPECT_EQ(PixelAt(px, 64, 6, 1), 0xFF112233u);
    // (5,2) lies in the next row of the locked area and was never written, so it keeps the clear
    // colour.
    EXPECT_EQ(PixelAt(px, 64, 5, 2), 0xFF000000u);
    // A row near the bottom staying black checks that the written rows were not flipped
    // vertically.
    EXPECT_EQ(PixelAt(px, 64, 5, 46), 0xFF000000u);
}

TEST_P(Device, A16BitBackBufferLocksAsR5G6B5) {
    ASSERT_EQ(Create(D3DFMT_R5G6B5), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0xFF, 0, 0xFF), 1.0f, 0), D3D_OK);
    const std::vector<std::uint8_t> px = ReadBack(D3DFMT_R5G6B5);
    ASSERT_EQ(px.size(), 64u * 48u * 2u);
    // Magenta in R5G6B5 is red 31<<11 (0xF800) plus blue 31 (0x1F), giving 0xF81F, with the low
    // byte first.
    EXPECT_EQ(px[0] | (px[1] << 8), 0xF81F);
    // An image surface of another format cannot be copied to.
    IDirect3DSurface8* back = nullptr;
    IDirect3DSurface8* image = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    ASSERT_EQ(device->CreateImageSurface(64, 48, D3DFMT_A8R8G8B8, &image), D3D_OK);
    // With a null rectangle list and a count of 0, CopyRects would copy the whole surface; here
    // the format check refuses it first.
    EXPECT_EQ(device->CopyRects(back, nullptr, 0, image, nullptr), D3DERR_INVALIDCALL);
    image->Release();
    back->Release();
}

using DeviceState = GfxTest;

TEST_F(DeviceState, CreationLeavesNoGLErrorBehind) {
    ASSERT_EQ(Create(), D3D_OK);
    // The test treats the device as a CGLDevice. MakeCurrent must succeed so that glGetError reads
    // this device's context.
    auto* gl = static_cast<vyxPlatform::gfx::CGLDevice*>(device);
    ASSERT_TRUE(gl->MakeCurrent());
    EXPECT_EQ(gl->GL().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DeviceState, ScenesDoNotNest) {
    ASSERT_EQ(Create(), D3D_OK);
    // EndScene with no open scene is refused, and so is a second BeginScene while a scene is open.
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
}

TEST_F(DeviceState, DepthAndStencilClearsNeedADepthBuffer) {
    ASSERT_EQ(Create(D3DFMT_A8R8G8B8, 64, 48, false), D3D_OK);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    // A clear with no flags at all is refused too.
    EXPECT_EQ(device->Clear(0, nullptr, 0, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    device->Release();
    // The pointer is cleared once the first device is released, before Create builds one that has
    // a depth buffer.
    device = nullptr;
    ASSERT_EQ(Create(D3DFMT_A8R8G8B8, 64, 48, true), D3D_OK);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0), D3D_OK);
}

TEST_F(DeviceState, ViewportsOutsideTheTargetAreRefused) {
    ASSERT_EQ(Create(), D3D_OK);
    // X=60 plus width 8 reaches 68, past the 64-pixel width, so the viewport is refused.
    D3DVIEWPORT8 vp{60, 0, 8, 8, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&vp), D3DERR_INVALIDCALL);
    // MinZ 0.5 above MaxZ 0.25 is refused.
    vp = D3DVIEWPORT8{0, 0, 64, 48, 0.5f, 0.25f};
    EXPECT_EQ(device->SetViewport(&vp), D3DERR_INVALIDCALL);
    D3DVIEWPORT8 current;
    device->GetViewport(&current);
    // The refused viewports leave the full 64x48 viewport in place.
    EXPECT_EQ(current.Width, 64u);
    EXPECT_EQ(current.Height, 48u);
}

TEST_F(DeviceState, ResetResizesTheBackBufferAndTheViewport) {
    ASSERT_EQ(Create(), D3D_OK);
    D3DVIEWPORT8 vp{1, 1, 8, 8, 0.0f, 1.0f};
    device->SetViewport(&vp);
    D3DPRESENT_PARAMETERS pp = Params(window, D3DFMT_A8R8G8B8, 128, 96);
    // Reset to 128x96 replaces the 1,1,8,8 viewport with one covering the whole new back buffer.
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 128u);
    EXPECT_EQ(desc.Height, 96u);
    back->Release();
    device->GetViewport(&vp);
    EXPECT_EQ(vp.X, 0u);
    EXPECT_EQ(vp.Width, 128u);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
    const std::vector<std::uint8_t> px = ReadBack();
    // The far corner (127,95), read with a 128-pixel row, checks that the clear covers the grown
    // buffer.
    EXPECT_EQ(PixelAt(px, 128, 127, 95), 0xFF0000FFu);
}

TEST_F(DeviceState, AForcedLostDeviceRefusesPresentAndResetUntilItCanBeReset) {
    ASSERT_EQ(Create(), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    // ForceCooperativeLevel makes the device report the given code. While it reports DEVICELOST,
    // both Present and Reset are refused.
    vyxPlatform::gfx::ForceCooperativeLevel(D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS pp = Params(window, D3DFMT_A8R8G8B8);
    EXPECT_EQ(device->Reset(&pp), D3DERR_DEVICELOST);

    // Moving to DEVICENOTRESET lets Reset succeed, after which the device reports D3D_OK again.
    vyxPlatform::gfx::ForceCooperativeLevel(D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
}

TEST_F(DeviceState, SurfacesCountReferencesAndTheBackBufferHoldsTheDevice) {
    ASSERT_EQ(Create(), D3D_OK);
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    EXPECT_EQ(device->AddRef(), 3u);   // the test's, the back buffer's, this one
    EXPECT_EQ(device->Release(), 2u);
    // The release returns 1, so the back buffer stays alive after the test's reference goes.
    EXPECT_EQ(back->Release(), 1u);
    // Only back buffer index 0 exists.
    EXPECT_EQ(device->GetBackBuffer(1, D3DBACKBUFFER_TYPE_MONO, &back), D3DERR_INVALIDCALL);

    IDirect3DSurface8* image = nullptr;
    ASSERT_EQ(device->CreateImageSurface(4, 4, D3DFMT_A8R8G8B8, &image), D3D_OK);
    IDirect3DDevice8* owner = nullptr;
    ASSERT_EQ(image->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, device);
    owner->Release();
    D3DSURFACE_DESC desc;
    image->GetDesc(&desc);
    EXPECT_EQ(desc.Pool, D3DPOOL_SYSTEMMEM);
    // A 4x4 A8R8G8B8 surface is 4*4*4 = 64 bytes.
    EXPECT_EQ(desc.Size, 64u);
    EXPECT_EQ(image->Release(), 0u);
    // Zero width and the compressed DXT1 format are both refused.
    EXPECT_EQ(device->CreateImageSurface(0, 4, D3DFMT_A8R8G8B8, &image), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateImageSurface(4, 4, D3DFMT_DXT1, &image), D3DERR_INVALIDCALL);
}

TEST_F(DeviceState, CopyRectsChecksItsRectangles) {
    ASSERT_EQ(Create(), D3D_OK);
    IDirect3DSurface8* a = nullptr;
    IDirect3DSurface8* b = nullptr;
    ASSERT_EQ(device->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &a), D3D_OK);
    ASSERT_EQ(device->CreateImageSurface(4, 4, D3DFMT_A8R8G8B8, &b), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(a->LockRect(&locked, nullptr, 0), D3D_OK);
    // Each pixel holds its index y*8+x, so copied values reveal their source coordinates.
    for (int i = 0; i < 64; ++i) static_cast<std::uint32_t*>(locked.pBits)[i] = static_cast<std::uint32_t>(i);
    a->UnlockRect();

    const RECT source{2, 3, 4, 5};
    const POINT to{1, 1};
    // The source is the 2x2 block at columns 2 to 3 and rows 3 to 4, placed at (1,1) in b.
    ASSERT_EQ(device->CopyRects(a, &source, 1, b, &to), D3D_OK);
    ASSERT_EQ(b->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const auto* pixels = static_cast<const std::uint32_t*>(locked.pBits);
    // b(1,1) gets a(2,3) = 3*8+2 = 26, and b(2,2) gets a(3,4) = 4*8+3 = 35.
    EXPECT_EQ(pixels[1 * 4 + 1], 3u * 8 + 2);
    EXPECT_EQ(pixels[2 * 4 + 2], 4u * 8 + 3);
    // b(0,0) lies outside the copied block and is expected to read 0.
    EXPECT_EQ(pixels[0], 0u);
    b->UnlockRect();

    EXPECT_EQ(device->CopyRects(a, nullptr, 0, b, nullptr), D3DERR_INVALIDCALL);   // 8x8 into 4x4
    const POINT outside{3, 3};
    // A 2x2 block placed at (3,3) would reach column 5 in a 4-wide surface, so the copy is
    // refused.
    EXPECT_EQ(device->CopyRects(a, &source, 1, b, &outside), D3DERR_INVALIDCALL);
    // The same surface as both source and destination is refused, as is a null source below.
    EXPECT_EQ(device->CopyRects(a, &source, 1, a, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CopyRects(nullptr, &source, 1, b, nullptr), D3DERR_INVALIDCALL);
    a->Release();
    b->Release();
}

TEST_F(DeviceState, GammaRampIsKept) {
    ASSERT_EQ(Create(), D3D_OK);
    D3DGAMMARAMP ramp;
    device->GetGammaRamp(&ramp);
    // The default ramp spreads 0 to 255 over 16 bits as i*257, so entry 255 is 0xFFFF and entry 1
    // is 257.
    EXPECT_EQ(ramp.red[255], 0xFFFF);
    EXPECT_EQ(ramp.green[1], 257);
    for (int i = 0; i < 256; ++i) ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<WORD>(i);
    device->SetGammaRamp(D3DSGR_CALIBRATE, &ramp);
    D3DGAMMARAMP read;
    device->GetGammaRamp(&read);
    // The ramp passed to SetGammaRamp is read back unchanged, so entry 200 is 200.
    EXPECT_EQ(read.blue[200], 200);
}

TEST_F(DeviceState, ADeviceOutlivingItsWindowReportsItLostAndReleasesCleanly) {
    // The Direct3D object is released before Open runs again with false, the window kind the pixel
    // tests name SdlWindow.
    d3d->Release();
    Open(false);
    ASSERT_EQ(Create(), D3D_OK);
    ASSERT_TRUE(DestroyWindow(window));
    // With its window destroyed, the device reports itself lost to both TestCooperativeLevel and
    // Present, yet its Release still reaches 0.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Release(), 0u);
    device = nullptr;
}

namespace {

// One pre-transformed red triangle from user memory.
HRESULT DrawUserTriangle(IDirect3DDevice8* device) {
    // The vertices are pre-transformed (XYZRHW), so the corners are screen pixels (0,0), (10,0)
    // and (0,10), at depth 0.5 with rhw 1.
    const struct {
        float x, y, z, rhw;
        DWORD colour;
    } triangle[3] = {{0, 0, 0.5f, 1, 0xFFFF0000}, {10, 0, 0.5f, 1, 0xFFFF0000}, {0, 10, 0.5f, 1, 0xFFFF0000}};
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    // One primitive is drawn from three vertices, with the stride set to the size of one vertex
    // record.
    return device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof triangle[0]);
}

}  // namespace

// The window is looked for again once any window has gone: another's going leaves the device
// drawing, its own going loses it.
TEST_F(DeviceState, DrawsFindTheDeviceLostOnceItsWindowIsGone) {
    d3d->Release();
    Open(false);
    ASSERT_EQ(Create(), D3D_OK);
    ASSERT_EQ(DrawUserTriangle(device), D3D_OK);
    HWND other = CreateWindow("GfxTest", "other", 0x10CE0000, CW_USEDEFAULT, CW_USEDEFAULT, 16, 16, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(DestroyWindow(other));
    // The device still draws after a window that is not its own has been destroyed.
    EXPECT_EQ(DrawUserTriangle(device), D3D_OK);
    ASSERT_TRUE(DestroyWindow(window));
    // Once its own window is destroyed, the next draw reports the device lost.
    EXPECT_EQ(DrawUserTriangle(device), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Release(), 0u);
    device = nullptr;
}

TEST_F(DeviceState, ADeviceThatDrewReleasesCleanlyAfterItsWindow) {
    d3d->Release();
    Open(false);
    ASSERT_EQ(Create(), D3D_OK);
    // A draw leaves a program behind; the context is gone before the device is released.
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(DrawUserTriangle(device), D3D_OK);
    device->EndScene();
    ASSERT_TRUE(DestroyWindow(window));
    // Release reaches 0 even though the draw left GL state behind and the window is gone.
    EXPECT_EQ(device->Release(), 0u);
    device = nullptr;
}
