/*
 * Checks the Direct3D 8 object the engine starts from: the SDK version it needs, its one headless
 * adapter and display mode, its caps and the test override of them, depth format queries, and the
 * CreateDevice parameters it refuses or fills in. After the first test, each test runs on the
 * GfxTest fixture. Its TearDown expects the device and the Direct3D object to drop to zero
 * references and resets the hooks, so an override or failing format set by one test doesn't reach
 * the next.
 */
#include <gtest/gtest.h>

#include "GfxTestFixture.h"

TEST(Direct3DCreate, OnlyTheSdkVersionOfDirect3D8IsAccepted) {
    // Only the exact version is accepted: its neighbour 219 and zero both give no object.
    EXPECT_EQ(Direct3DCreate8(219), nullptr);
    EXPECT_EQ(Direct3DCreate8(0), nullptr);
    IDirect3D8* d3d = Direct3DCreate8(220);
    ASSERT_NE(d3d, nullptr);
    // A new object holds one reference, so AddRef reports 2 and the two Releases report 1 and then
    // 0.
    EXPECT_EQ(d3d->AddRef(), 2u);
    EXPECT_EQ(d3d->Release(), 1u);
    EXPECT_EQ(d3d->Release(), 0u);
}

using Direct3D = GfxTest;

TEST_F(Direct3D, OneAdapterWhoseHeadlessModeIs1024x768) {
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    D3DDISPLAYMODE mode;
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 1024u);
    EXPECT_EQ(mode.Height, 768u);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    // With a single adapter, index 1 is already out of range.
    EXPECT_EQ(d3d->GetAdapterDisplayMode(1, &mode), D3DERR_INVALIDCALL);
}

TEST_F(Direct3D, CapsOfferWhatTheEngineChecksAndTestsCanOverrideThem) {
    D3DCAPS8 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(D3DSHADER_VERSION_MAJOR(caps.VertexShaderVersion), 1u);
    EXPECT_EQ(D3DSHADER_VERSION_MINOR(caps.PixelShaderVersion), 1u);
    // The raw words also pin the high halves, which differ between the vertex and pixel shader
    // versions.
    EXPECT_EQ(caps.VertexShaderVersion, 0xFFFE0101u);
    EXPECT_EQ(caps.PixelShaderVersion, 0xFFFF0101u);
    for (DWORD op : {D3DTEXOPCAPS_MODULATE, D3DTEXOPCAPS_MODULATE2X, D3DTEXOPCAPS_BUMPENVMAP, D3DTEXOPCAPS_DOTPRODUCT3})
        EXPECT_TRUE(caps.TextureOpCaps & op) << op;
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_TRUE(caps.TextureCaps & D3DPTEXTURECAPS_POW2);
    EXPECT_GE(caps.MaxTextureBlendStages, 8u);
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_INVALIDCALL);

    D3DCAPS8 weak = caps;
    weak.VertexShaderVersion = 0;
    weak.TextureOpCaps = D3DTEXOPCAPS_SELECTARG1;
    weak.DevCaps &= ~D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    // From here GetDeviceCaps for the HAL reports this weakened copy until the fixture's TearDown
    // resets the hooks.
    vyxPlatform::gfx::OverrideCaps(&weak);
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.VertexShaderVersion, 0u);
    EXPECT_EQ(caps.TextureOpCaps, D3DTEXOPCAPS_SELECTARG1);
    // Without hardware transform and lighting only software vertex processing is offered.
    EXPECT_EQ(Create(), D3DERR_INVALIDCALL);
    // The device made with software vertex processing reports the overridden caps, not the
    // adapter's own.
    D3DPRESENT_PARAMETERS pp = Params(window, D3DFMT_A8R8G8B8);
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
    ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_EQ(caps.VertexShaderVersion, 0u);
}

TEST_F(Direct3D, DepthFormatChecks) {
    struct Case {
        D3DFORMAT format;
        HRESULT expected;
    };
    // D15S1 and D24X4S4 are depth formats that aren't offered; A8R8G8B8 is a colour format and is
    // refused as depth.
    const Case cases[] = {
        {D3DFMT_D24S8, D3D_OK},          {D3DFMT_D24X8, D3D_OK},          {D3DFMT_D16, D3D_OK},
        {D3DFMT_D32, D3D_OK},            {D3DFMT_D15S1, D3DERR_NOTAVAILABLE}, {D3DFMT_D24X4S4, D3DERR_NOTAVAILABLE},
        {D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                         c.format),
                  c.expected);
        EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, c.format),
                  c.expected);
    }
    EXPECT_EQ(d3d->CheckDeviceFormat(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                     D3DFMT_D16),
              D3DERR_INVALIDCALL);
}

TEST_F(Direct3D, CreateDeviceRefusesBadParameters) {
    // Each call has exactly one bad part: an A4R4G4B4 back buffer, no window, a back buffer 100000
    // pixels wide, behaviour flags with no vertex processing choice, or no present parameters.
    D3DPRESENT_PARAMETERS pp = Params(window, D3DFMT_A4R4G4B4);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
              D3DERR_INVALIDCALL);
    // A refused creation leaves the out-pointer null, so TearDown has no device to release.
    EXPECT_EQ(device, nullptr);
    pp = Params(nullptr, D3DFMT_A8R8G8B8);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
              D3DERR_INVALIDCALL);
    pp = Params(window, D3DFMT_A8R8G8B8, 100000, 48);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
              D3DERR_INVALIDCALL);
    pp = Params(window, D3DFMT_A8R8G8B8);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &pp, &device), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, nullptr, &device),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device, nullptr);
}

TEST_F(Direct3D, FailingFormatHookRefusesOnlyThatFormat) {
    vyxPlatform::gfx::FailDeviceCreationFor(D3DFMT_A8R8G8B8);
    EXPECT_EQ(Create(D3DFMT_A8R8G8B8), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device, nullptr);
    ASSERT_EQ(Create(D3DFMT_R5G6B5), D3D_OK);
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
    // GetBackBuffer added a reference, and releasing it lets the fixture's device Release reach
    // zero.
    back->Release();
}

TEST_F(Direct3D, AWindowedDeviceWithoutSizeOrFormatTakesTheWindowsAndTheDisplays) {
    // Zero size, an unknown format and a zero count ask CreateDevice to choose, and it writes its
    // choices back into pp.
    D3DPRESENT_PARAMETERS pp = Params(window, D3DFMT_UNKNOWN, 0, 0);
    pp.BackBufferCount = 0;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
    // 64 by 48 is the size the fixture's window was created with, and X8R8G8B8 is the display
    // mode's format.
    EXPECT_EQ(pp.BackBufferWidth, 64u);
    EXPECT_EQ(pp.BackBufferHeight, 48u);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(pp.BackBufferCount, 1u);
    D3DDEVICE_CREATION_PARAMETERS creation;
    ASSERT_EQ(device->GetCreationParameters(&creation), D3D_OK);
    EXPECT_EQ(creation.hFocusWindow, window);
    EXPECT_EQ(creation.BehaviorFlags, D3DCREATE_SOFTWARE_VERTEXPROCESSING);
}
