/*
 * Exercises RecordingDevice, which logs each IDirect3DDevice8 call as a string with Direct3D names
 * and keeps enough state to answer getters and to refuse what Direct3D refuses. The tests cover
 * the log format, argument and range checks, and Reset with its rules for default-pool resources
 * and defaults. They also cover state block recording and capture, the lock log, and reference
 * counts that must reach zero so the device and its IDirect3D8 are freed.
 */
#include <gtest/gtest.h>

#include "platform/gfx/vyxGfxTestHooks.h"
#include "support/RecordingDevice.h"

namespace {

using Calls = std::vector<std::string>;

TEST(RecordingDevice, LogsCallsWithDirect3DNamesAndAnswersFromItsState) {
    RecordingDevice rec;
    IDirect3DDevice8* d = rec.Device();
    // Empties the log of whatever creating the device put there, so the expected list starts with
    // this test's calls.
    rec.Recorder()->ClearCalls();
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    d->BeginScene();
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
    const float quad[4 * 7] = {};
    d->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, 28);
    d->EndScene();
    d->Present(nullptr, nullptr, nullptr, nullptr);
    // Values without names are logged as numbers: COLOROP 5 is D3DTOP_MODULATE2X, Clear's flags 1
    // are D3DCLEAR_TARGET, and 0x144 is XYZRHW 0x004 | DIFFUSE 0x040 | TEX1 0x100; stride 28 is
    // the seven floats of each vertex, and the vertex pointer is not logged.
    EXPECT_EQ(rec.Calls(), (Calls{"SetRenderState(ZENABLE, 0)", "SetTextureStageState(1, COLOROP, 5)", "BeginScene",
                                  "Clear(0, 1, 0xFF102030, 1, 0)", "SetVertexShader(0x00000144)",
                                  "DrawPrimitiveUP(TRIANGLEFAN, 2, 28)", "EndScene", "Present"}));
    DWORD value = 0;
    d->GetRenderState(D3DRS_ZENABLE, &value);
    EXPECT_EQ(value, 0u);
    // LIGHTING was never set, so its value comes from the device's defaults.
    d->GetRenderState(D3DRS_LIGHTING, &value);
    EXPECT_EQ(value, 1u);  // Direct3D's default
    d->GetTextureStageState(1, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_MODULATE2X));
}

TEST(RecordingDevice, RefusesWhatDirect3DRefuses) {
    RecordingDevice rec;
    IDirect3DDevice8* d = rec.Device();
    // 3 names no render state, stage 8 is past stages 0 to 7, EndScene has no open scene, and two
    // constants from 95 pass c95.
    EXPECT_EQ(d->SetRenderState(static_cast<D3DRENDERSTATETYPE>(3), 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->SetTextureStageState(8, D3DTSS_COLOROP, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->EndScene(), D3DERR_INVALIDCALL);
    const float constants[8] = {};
    EXPECT_EQ(d->SetVertexShaderConstant(95, constants, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);  // no depth buffer
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb), D3D_OK);
    d->SetStreamSource(0, vb, 12);
    // 96 bytes at stride 12 hold 8 vertices; two triangles from vertex 0 use vertices 0 to 5, but
    // from vertex 3 they need vertices 3 to 8.
    EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);   // 6 vertices of 8
    EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLELIST, 3, 2), D3DERR_INVALIDCALL);  // past the end
    BYTE* data = nullptr;
    // Bytes 90 to 101 run past the 96-byte buffer, and the refused lock leaves data null.
    EXPECT_EQ(vb->Lock(90, 12, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(data, nullptr);
    d->SetStreamSource(0, nullptr, 0);
    // Unsetting the stream drops the device's reference, so the test's release is the last one.
    EXPECT_EQ(vb->Release(), 0u);
}

TEST(RecordingDevice, ResetWaitsForDefaultPoolResourcesAndRestoresDefaults) {
    RecordingDevice rec;
    IDirect3DDevice8* d = rec.Device();
    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(d->CreateTexture(256, 256, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target), D3D_OK);
    IDirect3DTexture8* managed = nullptr;
    ASSERT_EQ(d->CreateTexture(16, 16, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &managed), D3D_OK);
    // A level count of 0 asks for the full chain: 16, 8, 4, 2 and 1 make 5 levels.
    EXPECT_EQ(managed->GetLevelCount(), 5u);
    d->SetRenderState(D3DRS_FOGENABLE, TRUE);
    // The hook makes the device report a lost state, so Reset is tried as it would be after a
    // loss.
    vyxPlatform::gfx::ForceCooperativeLevel(D3DERR_DEVICENOTRESET);
    EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = 320;
    pp.BackBufferHeight = 240;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.Windowed = TRUE;
    EXPECT_EQ(d->Reset(&pp), D3DERR_INVALIDCALL);  // the render target still lives
    EXPECT_EQ(target->Release(), 0u);
    // Once the default-pool target is released, the reset succeeds with the managed texture still
    // alive; afterwards fog is back at its default 0 and the viewport matches the 320-pixel back
    // buffer.
    EXPECT_EQ(d->Reset(&pp), D3D_OK);               // managed resources may stay
    EXPECT_EQ(d->TestCooperativeLevel(), D3D_OK);
    DWORD fog = 1;
    d->GetRenderState(D3DRS_FOGENABLE, &fog);
    EXPECT_EQ(fog, 0u);
    D3DVIEWPORT8 viewport;
    d->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 320u);
    EXPECT_EQ(managed->Release(), 0u);
}

TEST(RecordingDevice, StateBlocksRecordWithoutTouchingTheDeviceAndApplyLater) {
    RecordingDevice rec;
    IDirect3DDevice8* d = rec.Device();
    ASSERT_EQ(d->BeginStateBlock(), D3D_OK);
    d->SetRenderState(D3DRS_ALPHAREF, 8);
    d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    DWORD block = 0;
    ASSERT_EQ(d->EndStateBlock(&block), D3D_OK);
    DWORD value = 0;
    // While a block is recording, sets go only to the block, so ALPHAREF still reads 0.
    d->GetRenderState(D3DRS_ALPHAREF, &value);
    EXPECT_EQ(value, 0u);
    d->SetRenderState(D3DRS_ALPHAREF, 31);
    d->SetRenderState(D3DRS_ZBIAS, 3);
    // Capture refreshes only what the block recorded.
    ASSERT_EQ(d->CaptureStateBlock(block), D3D_OK);
    // Worked: the capture stored ALPHAREF 31 and the device's MINFILTER but not ZBIAS, so applying
    // after both are zeroed brings ALPHAREF back to 31 and leaves ZBIAS at 0.
    d->SetRenderState(D3DRS_ALPHAREF, 0);
    d->SetRenderState(D3DRS_ZBIAS, 0);
    ASSERT_EQ(d->ApplyStateBlock(block), D3D_OK);
    d->GetRenderState(D3DRS_ALPHAREF, &value);
    EXPECT_EQ(value, 31u);
    d->GetRenderState(D3DRS_ZBIAS, &value);
    EXPECT_EQ(value, 0u);
    d->GetTextureStageState(0, D3DTSS_MINFILTER, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTEXF_POINT));  // captured from the device, which never changed it
    EXPECT_EQ(d->DeleteStateBlock(block), D3D_OK);
    // A deleted block's handle is refused.
    EXPECT_EQ(d->ApplyStateBlock(block), D3DERR_INVALIDCALL);
}

TEST(RecordingDevice, BufferLocksAreLoggedWithTheirFlags) {
    RecordingDevice rec;
    IDirect3DDevice8* d = rec.Device();
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(d->CreateIndexBuffer(64, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib),
              D3D_OK);
    rec.Recorder()->ClearCalls();
    BYTE* data = nullptr;
    // A size of 0 locks from the offset to the end, so the log shows 16 and 64 - 16 = 48.
    ASSERT_EQ(ib->Lock(16, 0, &data, D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE), D3D_OK);
    EXPECT_EQ(ib->Lock(0, 4, &data, 0), D3DERR_INVALIDCALL);  // already locked
    ib->Unlock();
    // Only the successful lock is logged; the refused second lock and the unlock add no line.
    ASSERT_EQ(rec.Calls().size(), 1u);
    EXPECT_NE(rec.Calls()[0].find(", 16, 48, NOOVERWRITE|DISCARD)"), std::string::npos) << rec.Calls()[0];
    EXPECT_EQ(ib->Release(), 0u);
}

}  // namespace

TEST(RecordingDevice, ResetWaitsForTheCallersDepthSurfacesNotForWhatTheDeviceHolds) {
    IDirect3D8* d3d = nullptr;
    {
        RecordingDevice rec;
        IDirect3DDevice8* d = rec.Device();
        // GetDirect3D adds a reference, released at the end to check that everything else has let
        // go.
        d->GetDirect3D(&d3d);
        IDirect3DSurface8* depth = nullptr;
        ASSERT_EQ(d->CreateDepthStencilSurface(640, 480, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, &depth), D3D_OK);
        IDirect3DSurface8* back = nullptr;
        d->GetRenderTarget(&back);
        ASSERT_EQ(d->SetRenderTarget(back, depth), D3D_OK);
        back->Release();
        // The log names the back buffer "backbuffer" and depth surfaces with a ds# prefix.
        EXPECT_EQ(rec.CallsStartingWith("SetRenderTarget").back().rfind("SetRenderTarget(backbuffer, ds#", 0), 0u);
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(d->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture), D3D_OK);
        d->SetTexture(0, texture);
        texture->Release();   // bound, so the device still holds it

        D3DPRESENT_PARAMETERS pp;
        pp.BackBufferWidth = 640;
        pp.BackBufferHeight = 480;
        pp.Windowed = TRUE;
        EXPECT_EQ(d->Reset(&pp), D3DERR_INVALIDCALL);   // the caller still holds the depth surface
        EXPECT_EQ(depth->Release(), 0u);   // the refused reset has let go of the device's bindings
        EXPECT_EQ(d->Reset(&pp), D3D_OK);
        // No default-pool resource is left, so the bound texture is gone along with the depth
        // surface.
        EXPECT_EQ(rec.Recorder()->DefaultPoolResources(), 0);

        // A new depth surface is left bound when rec goes out of scope.
        ASSERT_EQ(d->CreateDepthStencilSurface(64, 64, D3DFMT_D16, D3DMULTISAMPLE_NONE, &depth), D3D_OK);
        d->GetRenderTarget(&back);
        d->SetRenderTarget(back, depth);
        back->Release();
        depth->Release();
    }
    // The surface bound at the end did not keep the device, and with it the Direct3D object, alive.
    ASSERT_NE(d3d, nullptr);
    // A count of zero means the device was destroyed and released its IDirect3D8.
    EXPECT_EQ(d3d->Release(), 0u);
}
