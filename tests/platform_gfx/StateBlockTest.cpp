/*
 * Tests the device's state blocks. A block recorded between BeginStateBlock and EndStateBlock
 * holds only the states set while recording and does not change the device. CaptureStateBlock
 * refreshes those recorded states from the device's current values, and ApplyStateBlock writes
 * them back. A D3DSBT_ALL block brings back a bound texture with its stage states, while a
 * pixel-state block leaves vertex states alone.
 */
#include <gtest/gtest.h>

#include "DrawFixture.h"
#include "platform/gfx/vyxDeviceState.h"

using StateBlocks = DrawTest;

TEST_F(StateBlocks, RecordingLeavesTheDeviceAloneAndCaptureRefreshesOnlyRecordedStates) {
    ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
    // A second Begin while a recording is open is refused.
    EXPECT_EQ(device->BeginStateBlock(), D3DERR_INVALIDCALL);
    device->SetRenderState(D3DRS_ALPHAREF, 8);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    D3DMATRIX world = vyxPlatform::gfx::CDeviceState::Identity();
    world._41 = 3.0f;
    device->SetTransform(D3DTS_WORLD, &world);
    DWORD block = 0;
    ASSERT_EQ(device->EndStateBlock(&block), D3D_OK);
    // A finished recording yields a nonzero handle.
    ASSERT_NE(block, 0u);

    DWORD value = 1;
    device->GetRenderState(D3DRS_ALPHAREF, &value);
    EXPECT_EQ(value, 0u);   // recorded, not applied
    D3DMATRIX read;
    device->GetTransform(D3DTS_WORLD, &read);
    EXPECT_EQ(read._41, 0.0f);

    device->SetRenderState(D3DRS_ALPHAREF, 31);
    device->SetRenderState(D3DRS_ZBIAS, 3);
    // The capture takes ALPHAREF 31 and the device's own MINFILTER and world matrix, but not
    // ZBIAS, which was never recorded.
    ASSERT_EQ(device->CaptureStateBlock(block), D3D_OK);
    device->SetRenderState(D3DRS_ALPHAREF, 0);
    ASSERT_EQ(device->ApplyStateBlock(block), D3D_OK);
    device->GetRenderState(D3DRS_ALPHAREF, &value);
    EXPECT_EQ(value, 31u);
    device->GetRenderState(D3DRS_ZBIAS, &value);
    EXPECT_EQ(value, 3u);   // not recorded: untouched
    device->GetTextureStageState(0, D3DTSS_MINFILTER, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTEXF_POINT));   // the device's own default, captured
    device->GetTransform(D3DTS_WORLD, &read);
    // The world translation of 3.0 was only recorded, so the capture stored the device's 0.0, and
    // applying the block restores that.
    EXPECT_EQ(read._41, 0.0f);

    EXPECT_EQ(device->DeleteStateBlock(block), D3D_OK);
    // Once deleted, the handle is refused, and End without an open recording is refused as well.
    EXPECT_EQ(device->ApplyStateBlock(block), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->EndStateBlock(&block), D3DERR_INVALIDCALL);
}

TEST_F(StateBlocks, ABlockOfAllStatesPutsTexturesAndStatesBackAndDrawsAsBefore) {
    IDirect3DTexture8* red = Solid(0xFFFF0000);
    device->SetTexture(0, red);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    DWORD block = 0;
    // The block snapshots the red texture on stage 0 and COLORARG1 as TEXTURE.
    ASSERT_EQ(device->CreateStateBlock(D3DSBT_ALL, &block), D3D_OK);

    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    ASSERT_EQ(FullScreen(0xFF00FF00), D3D_OK);
    // With no texture and COLORARG1 as DIFFUSE, the green vertices show.
    EXPECT_EQ(Pixel(3, 3), 0xFF00FF00u);

    ASSERT_EQ(device->ApplyStateBlock(block), D3D_OK);
    IDirect3DBaseTexture8* bound = nullptr;
    ASSERT_EQ(device->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, red);
    // GetTexture hands back a reference, which is dropped here.
    if (bound) bound->Release();
    ASSERT_EQ(FullScreen(0xFF00FF00), D3D_OK);
    // The same green draw now shows red, because the texture and argument came back.
    EXPECT_EQ(Pixel(3, 3), 0xFFFF0000u);

    // A pixel-state block leaves vertex states alone.
    DWORD pixel = 0;
    ASSERT_EQ(device->CreateStateBlock(D3DSBT_PIXELSTATE, &pixel), D3D_OK);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    ASSERT_EQ(device->ApplyStateBlock(pixel), D3D_OK);
    DWORD value = 0;
    device->GetRenderState(D3DRS_SRCBLEND, &value);
    // SRCBLEND, a pixel state, returns to ONE, the value it held when the block was created.
    EXPECT_EQ(value, static_cast<DWORD>(D3DBLEND_ONE));
    device->GetRenderState(D3DRS_LIGHTING, &value);
    EXPECT_EQ(value, static_cast<DWORD>(TRUE));
    device->DeleteStateBlock(block);
    device->DeleteStateBlock(pixel);
}
