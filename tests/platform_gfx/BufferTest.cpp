/*
 * Checks the Direct3D 8 style device's vertex and index buffers: what lock offsets, sizes and
 * flags do, which draws from buffers or from user memory are accepted or refused, and when Reset
 * is allowed. The DrawTest fixture supplies the device, the window, the screen vertex format and
 * the pixel readers. The draws put screen-space quads of a known colour at known places and then
 * sample a pixel inside them, or a pixel where nothing should be. Each buffer is released at the
 * end of its test, and a release returning 0 shows the test held the last reference.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "DrawFixture.h"

using Buffers = DrawTest;

namespace {

// Locks the range, copies into it and unlocks; an ASSERT that fails here only leaves the helper,
// so the calling test goes on running.
template <typename T>
void Fill(IDirect3DVertexBuffer8* vb, const T* data, UINT bytes, DWORD flags = 0, UINT offset = 0) {
    BYTE* p = nullptr;
    ASSERT_EQ(vb->Lock(offset, bytes, &p, flags), D3D_OK);
    std::memcpy(p, data, bytes);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
}

}  // namespace

TEST_F(Buffers, LockFlagsKeepOrDropTheOldContent) {
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb), D3D_OK);
    std::uint8_t bytes[64];
    for (int i = 0; i < 64; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    // Each byte holds its own offset, so a read-back value tells where it came from.
    Fill(vb, bytes, 64);

    // NOOVERWRITE writes one range and leaves the rest as it was; size 0 reaches the end.
    const std::uint8_t patch[4] = {200, 201, 202, 203};
    // The patch lands at bytes 8 to 11.
    Fill(vb, patch, 4, D3DLOCK_NOOVERWRITE, 8);
    BYTE* p = nullptr;
    // A lock at offset 4 with size 0 runs to the end, so p[0] is byte 4, p[4] is the patched byte
    // 8, and p[59] is the last byte, 63.
    ASSERT_EQ(vb->Lock(4, 0, &p, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(p[0], 4);
    EXPECT_EQ(p[4], 200);
    EXPECT_EQ(p[59], 63);
    ASSERT_EQ(vb->Unlock(), D3D_OK);

    // Refused: past the end, twice at once, unlock without lock, no pointer.
    EXPECT_EQ(vb->Lock(60, 8, &p, 0), D3DERR_INVALIDCALL);
    // At offset 64, size 0 would leave an empty range at the very end, which is refused too.
    EXPECT_EQ(vb->Lock(64, 0, &p, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
    EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
    EXPECT_EQ(vb->Lock(0, 4, nullptr, 0), D3DERR_INVALIDCALL);

    // DISCARD is accepted on a buffer made without the dynamic usage and hands out writable storage.
    Fill(vb, patch, 4, D3DLOCK_DISCARD);
    ASSERT_EQ(vb->Lock(0, 4, &p, D3DLOCK_READONLY), D3D_OK);
    // The patch written under DISCARD is at offset 0 now.
    EXPECT_EQ(p[0], 200);
    ASSERT_EQ(vb->Unlock(), D3D_OK);

    D3DVERTEXBUFFER_DESC desc;
    ASSERT_EQ(vb->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Size, 64u);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(vb->Release(), 0u);
}

TEST_F(Buffers, IndexedDrawsHonourBaseVertexMinIndexAndBothIndexSizes) {
    // Vertices 0..3 a red quad on the left, 4..7 a green one on the right.
    const ScreenVertex vertices[8] = {
        {-0.5f, -0.5f, 0.5f, 1, 0xFFFF0000, 0, 0}, {7.5f, -0.5f, 0.5f, 1, 0xFFFF0000, 0, 0},
        {7.5f, 7.5f, 0.5f, 1, 0xFFFF0000, 0, 0},   {-0.5f, 7.5f, 0.5f, 1, 0xFFFF0000, 0, 0},
        {15.5f, -0.5f, 0.5f, 1, 0xFF00FF00, 0, 0}, {23.5f, -0.5f, 0.5f, 1, 0xFF00FF00, 0, 0},
        {23.5f, 7.5f, 0.5f, 1, 0xFF00FF00, 0, 0},  {15.5f, 7.5f, 0.5f, 1, 0xFF00FF00, 0, 0},
    };
    IDirect3DVertexBuffer8* vb = nullptr;
    // This buffer is write-only in the default pool and holds both quads.
    ASSERT_EQ(device->CreateVertexBuffer(sizeof vertices, D3DUSAGE_WRITEONLY, kScreenFvf, D3DPOOL_DEFAULT, &vb), D3D_OK);
    Fill(vb, vertices, sizeof vertices);
    device->SetVertexShader(kScreenFvf);
    device->SetStreamSource(0, vb, sizeof(ScreenVertex));

    for (D3DFORMAT format : {D3DFMT_INDEX16, D3DFMT_INDEX32}) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        const UINT size = format == D3DFMT_INDEX16 ? 2 : 4;
        IDirect3DIndexBuffer8* ib = nullptr;
        ASSERT_EQ(device->CreateIndexBuffer(12 * size, D3DUSAGE_WRITEONLY, format, D3DPOOL_DEFAULT, &ib), D3D_OK);
        const std::uint32_t indices[12] = {9, 9, 9, 9, 9, 9, 0, 1, 2, 0, 2, 3};   // the first six are never drawn
        BYTE* p = nullptr;
        ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
        for (int i = 0; i < 12; ++i) {
            if (size == 2) {
                const auto v = static_cast<std::uint16_t>(indices[i]);
                std::memcpy(p + i * 2, &v, 2);
            } else {
                std::memcpy(p + i * 4, &indices[i], 4);
            }
        }
        ASSERT_EQ(ib->Unlock(), D3D_OK);
        // Base vertex 4: indices 0..3 name the green vertices.
        device->SetIndices(ib, 4);
        // The draw reads the six indices from position 6 onward, 0 1 2 0 2 3; adding the base
        // vertex of 4 gives vertices 4 to 7, the green quad, and the red quad's area stays clear.
        ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 6, 2), D3D_OK);
        const std::vector<std::uint8_t> px = ReadBack();
        EXPECT_EQ(PixelAt(px, kWidth, 20, 4), 0xFF00FF00u) << size;
        EXPECT_EQ(PixelAt(px, kWidth, 4, 4), 0u) << size;
        // Ranges past the buffers are refused rather than read.
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 8, 0, 2), D3DERR_INVALIDCALL);
        // Three triangles from index 6 would need indices up to 14, but the buffer holds twelve.
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 6, 3), D3DERR_INVALIDCALL);
        device->SetIndices(nullptr, 0);
        EXPECT_EQ(ib->Release(), 0u);
    }
    // A narrower stride than the format, a locked buffer, a draw past the end: refused.
    device->SetStreamSource(0, vb, 16);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3DERR_INVALIDCALL);
    device->SetStreamSource(0, vb, sizeof(ScreenVertex));
    // A fan of two triangles starting at vertex 6 needs vertices 6 to 9, past the eight there are.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 6, 2), D3DERR_INVALIDCALL);
    BYTE* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
    // A buffer that is still locked cannot be drawn from.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3DERR_INVALIDCALL);
    vb->Unlock();
    // Unlocked again, the fan over vertices 0 to 3 draws the red quad, which covers (4, 4).
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
    EXPECT_EQ(Pixel(4, 4), 0xFFFF0000u);
    device->SetStreamSource(0, nullptr, 0);
    EXPECT_EQ(vb->Release(), 0u);
}

TEST_F(Buffers, IndexedDrawsFromUserMemoryStartAtMinIndex) {
    const ScreenVertex vertices[6] = {
        {0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 0},   // never reached
        {-0.5f, -0.5f, 0.5f, 1, 0xFF0000FF, 0, 0}, {7.5f, -0.5f, 0.5f, 1, 0xFF0000FF, 0, 0},
        {7.5f, 7.5f, 0.5f, 1, 0xFF0000FF, 0, 0},   {-0.5f, 7.5f, 0.5f, 1, 0xFF0000FF, 0, 0},
    };
    const std::uint16_t indices[6] = {2, 3, 4, 2, 4, 5};
    device->SetVertexShader(kScreenFvf);
    // The indices name vertices 2 to 5 directly, and the minimum index of 2 with a count of 4
    // covers exactly those, so the two zeroed vertices are never read.
    ASSERT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 2, 4, 2, indices, D3DFMT_INDEX16, vertices,
                                             sizeof(ScreenVertex)),
              D3D_OK);
    EXPECT_EQ(Pixel(4, 4), 0xFF0000FFu);
    // Stream 0 and the indices are unset afterwards.
    IDirect3DVertexBuffer8* stream = nullptr;
    UINT stride = 1;
    // After a draw from user memory, stream 0 no longer holds a buffer.
    ASSERT_EQ(device->GetStreamSource(0, &stream, &stride), D3D_OK);
    EXPECT_EQ(stream, nullptr);
    // D3DFMT_D16 is a depth format, not an index format.
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 2, 4, 2, indices, D3DFMT_D16, vertices,
                                             sizeof(ScreenVertex)),
              D3DERR_INVALIDCALL);
}

TEST_F(Buffers, EveryPrimitiveTypeDraws) {
    struct Case {
        D3DPRIMITIVETYPE type;
        UINT count;
        UINT x, y;   // a pixel it covers
    };
    // A 16-pixel square as fan, strip and list; a row as line list and strip; points.
    const ScreenVertex fan[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {15.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                 {15.5f, 15.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {-0.5f, 15.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    const ScreenVertex strip[4] = {fan[0], fan[1], fan[3], fan[2]};
    const ScreenVertex list[6] = {fan[0], fan[1], fan[2], fan[0], fan[2], fan[3]};
    const ScreenVertex line[3] = {{2, 20, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {12, 20, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                  {12, 30, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    const ScreenVertex points[2] = {{40, 40, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {50, 40, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    struct Run {
        D3DPRIMITIVETYPE type;
        UINT count;
        const ScreenVertex* data;
        UINT x, y;
    };
    // Each pixel lies inside what its run draws: (2, 14) lies in the list's second triangle at the
    // lower left, (6, 20) on the single line, (12, 25) on the strip's second, vertical segment,
    // and (50, 40) is the second point.
    const Run runs[] = {{D3DPT_TRIANGLEFAN, 2, fan, 14, 2},  {D3DPT_TRIANGLESTRIP, 2, strip, 14, 2},
                        {D3DPT_TRIANGLELIST, 2, list, 2, 14}, {D3DPT_LINELIST, 1, line, 6, 20},
                        {D3DPT_LINESTRIP, 2, line, 12, 25},   {D3DPT_POINTLIST, 2, points, 50, 40}};
    device->SetVertexShader(kScreenFvf);
    for (const Run& r : runs) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        ASSERT_EQ(device->DrawPrimitiveUP(r.type, r.count, r.data, sizeof(ScreenVertex)), D3D_OK) << r.type;
        EXPECT_EQ(Pixel(r.x, r.y), 0xFFFFFFFFu) << r.type;
    }
    // A value outside the primitive types is refused.
    EXPECT_EQ(device->DrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(9), 1, fan, sizeof(ScreenVertex)), D3DERR_INVALIDCALL);
}

TEST_F(Buffers, ResetIsRefusedWhileADefaultPoolBufferLives) {
    IDirect3DVertexBuffer8* vb = nullptr;
    // A dynamic buffer in the default pool, which Reset has to wait for.
    ASSERT_EQ(device->CreateVertexBuffer(256, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &vb), D3D_OK);
    IDirect3DIndexBuffer8* managed = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &managed), D3D_OK);
    // An alpha reference of 77 is set so the test can see Reset put it back to 0.
    device->SetRenderState(D3DRS_ALPHAREF, 77);
    D3DPRESENT_PARAMETERS pp = Params(window, D3DFMT_A8R8G8B8, kWidth, kHeight);
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    // Reset is refused while the default-pool buffer lives, and it goes through once that buffer
    // is released.
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    EXPECT_EQ(vb->Release(), 0u);
    ASSERT_EQ(device->Reset(&pp), D3D_OK);   // managed resources do not stand in the way
    DWORD value = 1;
    device->GetRenderState(D3DRS_ALPHAREF, &value);
    EXPECT_EQ(value, 0u);
    device->GetRenderState(D3DRS_ZENABLE, &value);
    // With an automatic depth buffer requested, depth testing is on after Reset.
    EXPECT_EQ(value, static_cast<DWORD>(D3DZB_TRUE));
    // The rebuilt back buffer and depth buffer draw.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    ASSERT_EQ(FullScreen(0xFF123456), D3D_OK);
    EXPECT_EQ(Pixel(7, 7), 0xFF123456u);
    EXPECT_EQ(managed->Release(), 0u);
}

TEST_F(Buffers, ResetWaitsForTheCallersDepthSurfaces) {
    IDirect3DSurface8* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(kWidth, kHeight, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, &depth), D3D_OK);
    D3DPRESENT_PARAMETERS pp = Params(window, D3DFMT_A8R8G8B8, kWidth, kHeight);
    // A depth surface the caller made holds Reset back just as a default-pool buffer does, until
    // its last release.
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    EXPECT_EQ(depth->Release(), 0u);
    EXPECT_EQ(device->Reset(&pp), D3D_OK);
}
