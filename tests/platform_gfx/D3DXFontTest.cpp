/*
 * Tests the D3DX font on a device from the GfxTest fixture. A GDI font is turned into an
 * ID3DXFont, then DrawTextA either draws, checked by reading back the render target, or only
 * measures with DT_CALCRECT, checked by comparing rectangles. Each test ends by expecting the
 * font's Release to reach zero, so no other references to it remain.
 */
#include "GfxTestFixture.h"

#include "platform/gfx/vyxD3DX8.h"

namespace {

class D3DXFontTest : public GfxTest {};

TEST_F(D3DXFontTest, DrawsWhiteGlyphsInsideItsRectangleOnly) {
    ASSERT_EQ(Create(D3DFMT_A8R8G8B8, 64, 48), D3D_OK);
    HFONT gdiFont = CreateFontA(-14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN, "DejaVu Sans Mono");
    ASSERT_NE(gdiFont, nullptr);
    ID3DXFont* font = nullptr;
    ASSERT_EQ(D3DXCreateFont(device, gdiFont, &font), D3D_OK);
    DeleteObject(gdiFont);  // the atlas is made: the GDI font is no longer needed
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    RECT cell{8, 8, 40, 32};
    // The rectangle spans x 8..39 and y 8..31. Centring one glyph at its bottom keeps the glyph
    // inside, so any lit pixel beyond it would mean the draw strayed out of the rectangle.
    EXPECT_GT(font->DrawTextA("#", 1, &cell, DT_SINGLELINE | DT_CENTER | DT_BOTTOM, 0xFFFFFFFF), 0);
    device->EndScene();
    const auto pixels = ReadBack();
    UINT inside = 0, outside = 0;
    for (UINT y = 0; y < 48; ++y)
        for (UINT x = 0; x < 64; ++x) {
            // Only the low byte, blue in A8R8G8B8, is tested: white on a black clear lights every
            // colour channel, so blue alone tells lit from unlit.
            const bool lit = (PixelAt(pixels, 64, x, y) & 0xFF) > 128;
            const bool in = x >= 8 && x < 40 && y >= 8 && y < 32;
            (in ? inside : outside) += lit ? 1 : 0;
        }
    EXPECT_GT(inside, 10u);
    EXPECT_EQ(outside, 0u);
    // The caller's states come back after the draw.
    DWORD blend = 1;
    // blend starts at 1, so a zero afterwards can only come from the device.
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(blend, 0u);
    EXPECT_EQ(font->Release(), 0u);
}

TEST_F(D3DXFontTest, CalcRectMeasuresWithoutDrawing) {
    ASSERT_EQ(Create(), D3D_OK);
    HFONT gdiFont = CreateFontA(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, FIXED_PITCH, "DejaVu Sans Mono");
    ID3DXFont* font = nullptr;
    ASSERT_EQ(D3DXCreateFont(device, gdiFont, &font), D3D_OK);
    DeleteObject(gdiFont);
    RECT one{0, 0, 0, 0}, two{0, 0, 0, 0};
    // DT_CALCRECT grows the rectangle to fit and draws nothing, which is why this test never
    // begins a scene.
    const int height = font->DrawTextA("ab", -1, &one, DT_CALCRECT, 0xFFFFFFFF);
    font->DrawTextA("ab\nabcd", -1, &two, DT_CALCRECT, 0xFFFFFFFF);
    EXPECT_GT(height, 0);
    // In a fixed-pitch font "abcd" is twice as wide as "ab", and two lines are twice one line's
    // height.
    EXPECT_EQ(two.right - two.left, 2 * (one.right - one.left));
    EXPECT_EQ(two.bottom - two.top, 2 * height);
    EXPECT_EQ(font->Release(), 0u);
}

}  // namespace
