/*
 * Tests ID3DXRenderToSurface. BeginScene points the device at a texture or cube surface, together
 * with its own viewport and its own depth surface when it has one, and opens a scene. EndScene
 * closes the scene and puts back the target, depth surface and viewport the device had. Results
 * are read through texture locks and by sampling the texture onto the back buffer, which also
 * fixes which way up rows are stored. The last test runs on RecordingDevice to check the order of
 * the device calls that Begin and End make.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "DrawFixture.h"
#include "support/RecordingDevice.h"
#include "platform/gfx/vyxD3DX8.h"

using RenderToSurface = DrawTest;

TEST_F(RenderToSurface, DrawsIntoATextureMadeWithoutRenderTargetUsageAndRestoresTheDevice) {
    IDirect3DTexture8* texture = nullptr;
    // Usage 0 means the texture lacks D3DUSAGE_RENDERTARGET, yet the scene below draws into it.
    ASSERT_EQ(D3DXCreateTexture(device, 16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture), D3D_OK);
    ID3DXRenderToSurface* rts = nullptr;
    ASSERT_EQ(D3DXCreateRenderToSurface(device, 16, 16, D3DFMT_A8R8G8B8, FALSE, D3DFMT_UNKNOWN, &rts), D3D_OK);
    D3DXRTS_DESC desc;
    ASSERT_EQ(rts->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 16u);
    EXPECT_FALSE(desc.DepthStencil);

    IDirect3DSurface8* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(64, 48, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, &depth), D3D_OK);
    // A null target keeps the back buffer and swaps only the depth surface; with the odd viewport
    // below, this is state that EndScene must bring back.
    ASSERT_EQ(device->SetRenderTarget(nullptr, depth), D3D_OK);
    D3DVIEWPORT8 before;
    before.X = 3, before.Y = 4, before.Width = 20, before.Height = 10;
    ASSERT_EQ(device->SetViewport(&before), D3D_OK);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(rts->BeginScene(level, nullptr), D3D_OK);
    // A second BeginScene while one is open is refused.
    EXPECT_EQ(rts->BeginScene(level, nullptr), D3DERR_INVALIDCALL);
    D3DVIEWPORT8 inside;
    // With no viewport given, the scene covers the whole 16 by 16 surface.
    ASSERT_EQ(device->GetViewport(&inside), D3D_OK);
    EXPECT_EQ(inside.Width, 16u);
    EXPECT_EQ(inside.Height, 16u);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    // Covers texels 0 to 15 across and 0 to 7 down, the top half.
    ASSERT_EQ(Rect(-0.5f, -0.5f, 15.5f, 7.5f, 0xFFFF0000), D3D_OK);
    ASSERT_EQ(rts->EndScene(), D3D_OK);
    // EndScene with no open scene is refused.
    EXPECT_EQ(rts->EndScene(), D3DERR_INVALIDCALL);
    level->Release();

    // The device draws into the back buffer again, through the viewport it had.
    IDirect3DSurface8* target = nullptr;
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetRenderTarget(&target), D3D_OK);
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    // The render target is the back buffer again; each Get added a reference, so both are
    // released.
    EXPECT_EQ(target, back);
    target->Release();
    back->Release();
    IDirect3DSurface8* depthAfter = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&depthAfter), D3D_OK);
    // The depth surface set before the scene is back; the Get's reference and the test's own are
    // both released.
    EXPECT_EQ(depthAfter, depth);
    depthAfter->Release();
    depth->Release();
    D3DVIEWPORT8 after;
    ASSERT_EQ(device->GetViewport(&after), D3D_OK);
    EXPECT_EQ(after.X, 3u);
    EXPECT_EQ(after.Height, 10u);

    // Rows read top-down: the quad drawn over the top half is in the top rows.
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Red in rows 0 to 7 and black from row 8 shows that row 0 of storage holds the top of what
    // was drawn.
    EXPECT_EQ(TexelAt(locked, 5, 0), 0xFFFF0000u);
    EXPECT_EQ(TexelAt(locked, 15, 7), 0xFFFF0000u);
    EXPECT_EQ(TexelAt(locked, 5, 8), 0xFF000000u);
    EXPECT_EQ(TexelAt(locked, 0, 15), 0xFF000000u);
    texture->UnlockRect(0);

    // Sampled with (0,0) at the top-left texel, the texture shows the same way up on screen.
    D3DVIEWPORT8 whole;
    whole.Width = 64, whole.Height = 48;
    ASSERT_EQ(device->SetViewport(&whole), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // Over 64 by 48 pixels, the texture's top half covers rows 0 to 23, so pixel (32,4) is red and
    // (32,44) is black.
    ASSERT_EQ(FullScreen(0xFFFFFFFF), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    const std::vector<std::uint8_t> pixels = ReadBack();
    EXPECT_EQ(PixelAt(pixels, 64, 32, 4), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(pixels, 64, 32, 44), 0xFF000000u);

    rts->Release();
    texture->Release();
}

TEST_F(RenderToSurface, OwnDepthBufferAndViewportAreUsedInsideTheScene) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(D3DXCreateTexture(device, 32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &texture),
              D3D_OK);
    ID3DXRenderToSurface* withDepth = nullptr;
    // This object has its own D24S8 depth buffer, so a Z clear inside its scene has a depth
    // surface to clear; the object made below has none.
    ASSERT_EQ(D3DXCreateRenderToSurface(device, 32, 32, D3DFMT_X8R8G8B8, TRUE, D3DFMT_D24S8, &withDepth), D3D_OK);
    ID3DXRenderToSurface* without = nullptr;
    ASSERT_EQ(D3DXCreateRenderToSurface(device, 32, 32, D3DFMT_X8R8G8B8, FALSE, D3DFMT_UNKNOWN, &without), D3D_OK);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);

    D3DVIEWPORT8 corner;
    corner.X = 8, corner.Y = 4, corner.Width = 4, corner.Height = 2;
    // The viewport at (8,4) sized 4 by 2 limits the clear to texels x 8 to 11 and y 4 to 5; (12,5)
    // and (8,6) lie just outside it.
    ASSERT_EQ(withDepth->BeginScene(level, &corner), D3D_OK);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00FF00, 1.0f, 0), D3D_OK);
    ASSERT_EQ(withDepth->EndScene(), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // X8R8G8B8 leaves the top byte undefined, so only the low 24 bits are compared.
    EXPECT_EQ(TexelAt(locked, 8, 4) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(TexelAt(locked, 11, 5) & 0xFFFFFF, 0x00FF00u);
    EXPECT_NE(TexelAt(locked, 12, 5) & 0xFFFFFF, 0x00FF00u);
    EXPECT_NE(TexelAt(locked, 8, 6) & 0xFFFFFF, 0x00FF00u);
    texture->UnlockRect(0);

    // Writes through a lock reach the texture before it is drawn into again.
    const RECT pixel{0, 0, 1, 1};
    ASSERT_EQ(texture->LockRect(0, &locked, &pixel, 0), D3D_OK);
    *static_cast<std::uint32_t*>(locked.pBits) = 0xFF123456;
    texture->UnlockRect(0);
    // An empty scene here must keep both the texel at (0,0) written through the lock and the green
    // corner.
    ASSERT_EQ(withDepth->BeginScene(level, &corner), D3D_OK);
    ASSERT_EQ(withDepth->EndScene(), D3D_OK);
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(TexelAt(locked, 0, 0) & 0xFFFFFF, 0x123456u);
    EXPECT_EQ(TexelAt(locked, 9, 5) & 0xFFFFFF, 0x00FF00u);
    texture->UnlockRect(0);

    // A read in the middle of a scene does not hide what is drawn after it.
    ASSERT_EQ(without->BeginScene(level, nullptr), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    // The read inside the scene sees the red clear, and the blue clear made after it still reaches
    // the texture by EndScene.
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(TexelAt(locked, 20, 20) & 0xFFFFFF, 0xFF0000u);
    texture->UnlockRect(0);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    ASSERT_EQ(without->EndScene(), D3D_OK);
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(TexelAt(locked, 20, 20) & 0xFFFFFF, 0x0000FFu);
    texture->UnlockRect(0);

    level->Release();
    // A null surface is refused.
    EXPECT_EQ(withDepth->BeginScene(nullptr, nullptr), D3DERR_INVALIDCALL);
    withDepth->Release();
    without->Release();
    texture->Release();
}

TEST_F(RenderToSurface, CubeFacesCanBeDrawnInto) {
    IDirect3DCubeTexture8* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &cube), D3D_OK);
    ID3DXRenderToSurface* rts = nullptr;
    ASSERT_EQ(D3DXCreateRenderToSurface(device, 8, 8, D3DFMT_A8R8G8B8, FALSE, D3DFMT_UNKNOWN, &rts), D3D_OK);
    // Each face is cleared to its own blue value, face * 0x20 from 0 to 0xA0, and read back at
    // texel (7,7), so a face written through another would show the wrong value.
    for (UINT face = 0; face < 6; ++face) {
        IDirect3DSurface8* surface = nullptr;
        ASSERT_EQ(cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), 0, &surface), D3D_OK);
        ASSERT_EQ(rts->BeginScene(surface, nullptr), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | face * 0x20, 1.0f, 0), D3D_OK);
        ASSERT_EQ(rts->EndScene(), D3D_OK);
        surface->Release();
    }
    for (UINT face = 0; face < 6; ++face) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        EXPECT_EQ(TexelAt(locked, 7, 7), 0xFF000000u | face * 0x20) << "face " << face;
        cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0);
    }
    rts->Release();
    cube->Release();
}

// The scene runs through the device interface alone, so the recording device shows its calls.
TEST(RenderToSurfaceCalls, BeginAndEndSwitchTargetViewportAndScene) {
    RecordingDevice rec;
    IDirect3DDevice8* d = rec.Device();
    IDirect3DTexture8* texture = nullptr;
    // 200 by 100 is created as 256 by 128, each size rounded up to the next power of two, as the
    // logged CreateTexture shows.
    ASSERT_EQ(D3DXCreateTexture(d, 200, 100, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture), D3D_OK);
    EXPECT_EQ(rec.CallsStartingWith("CreateTexture(256x128, 1,").size(), 1u);
    ID3DXRenderToSurface* rts = nullptr;
    ASSERT_EQ(D3DXCreateRenderToSurface(d, 256, 128, D3DFMT_A8R8G8B8, TRUE, D3DFMT_D24S8, &rts), D3D_OK);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    D3DVIEWPORT8 viewport;
    viewport.Width = 200, viewport.Height = 100;
    // Only calls made by Begin and End remain in the log.
    rec.Recorder()->ClearCalls();
    ASSERT_EQ(rts->BeginScene(level, &viewport), D3D_OK);
    ASSERT_EQ(rts->EndScene(), D3D_OK);
    std::vector<std::string> calls;
    // Keeps just the target, viewport and scene calls.
    for (const std::string& call : rec.Calls())
        if (call.rfind("SetRenderTarget", 0) == 0 || call.rfind("SetViewport", 0) == 0 || call == "BeginScene" ||
            call == "EndScene")
            calls.push_back(call);
    ASSERT_EQ(calls.size(), 6u);
    // Begin sets the texture level as target, then the given viewport, then opens the scene; End
    // closes the scene before restoring the back buffer and the full 640 by 480 viewport.
    EXPECT_EQ(calls[0].rfind("SetRenderTarget(", 0), 0u);
    EXPECT_EQ(calls[0].find("backbuffer"), std::string::npos);
    EXPECT_EQ(calls[1], "SetViewport(0, 0, 200, 100)");
    EXPECT_EQ(calls[2], "BeginScene");
    EXPECT_EQ(calls[3], "EndScene");
    EXPECT_EQ(calls[4].rfind("SetRenderTarget(backbuffer", 0), 0u);
    EXPECT_EQ(calls[5], "SetViewport(0, 0, 640, 480)");
    level->Release();
    rts->Release();
    texture->Release();
}
