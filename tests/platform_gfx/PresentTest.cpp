// What Present puts on the window: the whole back buffer over the whole window, upright, and the
// device drawing into its back buffer again afterwards. The window's pixels are read from the
// device's own context (SDL's offscreen driver keeps them after the swap).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "GfxTestFixture.h"
#include "platform/gfx/vyxGLFunctions.h"
#include "platform/window/vyxWindows.h"

namespace {

class Present : public GfxTest {
protected:
    void SetUp() override { Open(false); }

    // The window's pixels as 0xAARRGGBB, rows top-down, of the window's drawable size.
    std::vector<std::uint32_t> WindowPixels(int* width, int* height) {
        std::vector<std::uint32_t> pixels;
        SDL_Window* native = static_cast<SDL_Window*>(vyxPlatform::GetNativeWindow(window));
        if (!native || SDL_GL_GetCurrentWindow() != native) {
            ADD_FAILURE() << "the device's context is not current on its window";
            return pixels;
        }
        SDL_GL_GetDrawableSize(native, width, height);
        vyxPlatform::gfx::CGLFunctions gl;
        const char* missing = "";
        if (!gl.Load(&SDL_GL_GetProcAddress, &missing)) {
            ADD_FAILURE() << "GL lacks " << missing;
            return pixels;
        }
        // The device's read bindings go back as they were.
        GLint framebuffer = 0, buffer = 0;
        gl.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &framebuffer);
        gl.glGetIntegerv(GL_READ_BUFFER, &buffer);
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        gl.glReadBuffer(GL_BACK);
        std::vector<std::uint32_t> bottomUp(static_cast<std::size_t>(*width) * *height);
        gl.glReadPixels(0, 0, *width, *height, GL_BGRA, GL_UNSIGNED_BYTE, bottomUp.data());
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
        gl.glReadBuffer(static_cast<GLenum>(buffer));
        for (int y = *height - 1; y >= 0; --y)
            pixels.insert(pixels.end(), bottomUp.begin() + static_cast<std::ptrdiff_t>(y) * *width,
                          bottomUp.begin() + static_cast<std::ptrdiff_t>(y + 1) * *width);
        return pixels;
    }

    // A back buffer of `width` x `height`: blue, with a green quarter at the top left.
    void PaintQuarters(UINT width, UINT height) {
        ASSERT_EQ(Create(D3DFMT_A8R8G8B8, width, height), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0), D3D_OK);
        const D3DRECT quarter{0, 0, static_cast<LONG>(width / 2), static_cast<LONG>(height / 2)};
        ASSERT_EQ(device->Clear(1, &quarter, D3DCLEAR_TARGET, kGreen, 1.0f, 0), D3D_OK);
    }

    static constexpr std::uint32_t kBlue = 0xFF0000FFu;
    static constexpr std::uint32_t kGreen = 0xFF00FF00u;
};

TEST_F(Present, TheWindowShowsTheBackBufferUpright) {
    PaintQuarters(64, 48);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    int width = 0, height = 0;
    const std::vector<std::uint32_t> shown = WindowPixels(&width, &height);
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 48);
    ASSERT_EQ(shown.size(), 64u * 48u);
    // Every pixel lands where the back buffer has it: the quarter's last row and column included.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(shown[static_cast<std::size_t>(y) * 64 + x], x < 32 && y < 24 ? kGreen : kBlue)
                << "at " << x << ", " << y;
}

TEST_F(Present, ASmallerBackBufferFillsTheWholeWindow) {
    PaintQuarters(32, 24);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    int width = 0, height = 0;
    const std::vector<std::uint32_t> shown = WindowPixels(&width, &height);
    ASSERT_EQ(shown.size(), 64u * 48u);
    // Away from the quarter's edge, where the scaling blends the two colours.
    EXPECT_EQ(shown[2 * 64 + 2], kGreen);
    EXPECT_EQ(shown[20 * 64 + 28], kGreen);
    EXPECT_EQ(shown[2 * 64 + 61], kBlue);
    EXPECT_EQ(shown[45 * 64 + 2], kBlue);
    EXPECT_EQ(shown[45 * 64 + 61], kBlue);
}

TEST_F(Present, DrawingAfterPresentGoesToTheBackBufferNotTheWindow) {
    PaintQuarters(64, 48);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const D3DCOLOR red = 0xFFFF0000u;
    const D3DRECT corner{60, 44, 64, 48};
    ASSERT_EQ(device->Clear(1, &corner, D3DCLEAR_TARGET, red, 1.0f, 0), D3D_OK);
    int width = 0, height = 0;
    std::vector<std::uint32_t> shown = WindowPixels(&width, &height);
    ASSERT_EQ(shown.size(), 64u * 48u);
    EXPECT_EQ(shown[47 * 64 + 63], kBlue);   // the window still shows the presented frame
    const std::vector<std::uint8_t> back = ReadBack();
    EXPECT_EQ(PixelAt(back, 64, 63, 47), red);
    EXPECT_EQ(PixelAt(back, 64, 0, 0), kGreen);   // and the back buffer kept the rest
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    shown = WindowPixels(&width, &height);
    ASSERT_EQ(shown.size(), 64u * 48u);
    EXPECT_EQ(shown[47 * 64 + 63], red);
    EXPECT_EQ(shown[0], kGreen);
}

}  // namespace
