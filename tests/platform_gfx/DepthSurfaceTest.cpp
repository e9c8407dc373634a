/*
 * Checks depth-stencil surfaces made by the device on a 64x48 A8R8G8B8 device that has no depth
 * buffer of its own, so any depth comes only from the surface made here. A D24S8 surface reports
 * depth usage, refuses CPU locks, and once bound lets combined clears succeed; dropping its last
 * reference unbinds it. The second test checks that undersized depth surfaces, image surfaces in
 * either slot, and colour formats for depth surfaces are all refused.
 */
#include "GfxTestFixture.h"

using DepthSurface = GfxTest;

TEST_F(DepthSurface, SetAsTheDepthBufferItMakesDepthClearsWork) {
    ASSERT_EQ(Create(D3DFMT_A8R8G8B8, 64, 48, false), D3D_OK);
    IDirect3DSurface8* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(64, 48, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, &depth), D3D_OK);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(depth->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Usage, D3DUSAGE_DEPTHSTENCIL);
    EXPECT_EQ(desc.Format, D3DFMT_D24S8);
    D3DLOCKED_RECT locked;
    // Depth-stencil surfaces give no CPU access, so LockRect is refused.
    EXPECT_EQ(depth->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);

    IDirect3DSurface8* target = nullptr;
    ASSERT_EQ(device->GetRenderTarget(&target), D3D_OK);
    // Passing back the current render target keeps colour output where it was and only swaps in
    // the new depth surface.
    ASSERT_EQ(device->SetRenderTarget(target, depth), D3D_OK);
    target->Release();
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF102030, 1.0f, 0),
              D3D_OK);
    EXPECT_EQ(PixelAt(ReadBack(), 64, 10, 10), 0xFF102030u);

    IDirect3DSurface8* current = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&current), D3D_OK);
    // GetDepthStencilSurface returns the bound pointer with a reference added, which the next line
    // drops.
    EXPECT_EQ(current, depth);
    current->Release();

    // Released by its last holder, the surface leaves the device without depth, not dangling.
    depth->Release();
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetDepthStencilSurface(&current), D3DERR_NOTFOUND);
}

TEST_F(DepthSurface, RefusesSmallSurfacesForeignTargetsAndColourFormats) {
    ASSERT_EQ(Create(D3DFMT_A8R8G8B8, 64, 48, false), D3D_OK);
    IDirect3DSurface8* small = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(32, 32, D3DFMT_D16, D3DMULTISAMPLE_NONE, &small), D3D_OK);
    // A 32x32 depth surface is smaller than the 64x48 target and is refused.
    EXPECT_EQ(device->SetRenderTarget(nullptr, small), D3DERR_INVALIDCALL);
    IDirect3DSurface8* image = nullptr;
    ASSERT_EQ(device->CreateImageSurface(64, 48, D3DFMT_A8R8G8B8, &image), D3D_OK);
    EXPECT_EQ(device->SetRenderTarget(image, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetRenderTarget(nullptr, image), D3DERR_INVALIDCALL);
    IDirect3DSurface8* colour = nullptr;
    EXPECT_EQ(device->CreateDepthStencilSurface(64, 48, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, &colour),
              D3DERR_INVALIDCALL);
    // A failed creation leaves the out-pointer null.
    EXPECT_EQ(colour, nullptr);
    image->Release();
    small->Release();
}
