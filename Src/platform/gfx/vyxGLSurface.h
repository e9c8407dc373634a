// A surface of the GL device: pixels in system memory (image surfaces), a colour render target
// held by GL as a texture (the back buffer, unless the window holds it), or a level (and face) of
// a texture. Locks give rows top-down in the surface's Direct3D format, and render targets keep the
// same top-down rows in GL storage.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/vyxD3D8.h"
#include "platform/gfx/vyxGLFunctions.h"

namespace vyxPlatform::gfx {

class CGLDevice;
class CGLTextureStorage;

class CGLSurface final : public IDirect3DSurface8 {
public:
    // An image surface in system memory: one reference, and it holds one on the device.
    static CGLSurface* CreateImage(CGLDevice* device, UINT width, UINT height, D3DFORMAT format);
    // A render target the device owns: its references are the device's (as a swap chain's
    // surfaces are on Direct3D), so holding the back buffer keeps the device alive.
    static std::unique_ptr<CGLSurface> CreateRenderTarget(CGLDevice* device, UINT width, UINT height,
                                                          D3DFORMAT format, HRESULT* result);
    // A level of a texture: its references are the texture's (`container`).
    static std::unique_ptr<CGLSurface> CreateLevel(CGLTextureStorage* storage, IDirect3DBaseTexture8* container,
                                                   UINT face, UINT level);
    ~CGLSurface() override;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    // Render targets: new size and format; the content is undefined afterwards.
    HRESULT Reallocate(UINT width, UINT height, D3DFORMAT format);
    // The whole surface as B, G, R, A bytes, rows top-down; false for formats without a conversion.
    bool ReadBgra(std::vector<std::uint8_t>& bgra);

    CGLDevice* Device() const { return m_device; }
    // GL holds the pixels, so the surface can be drawn into (the back buffer, levels of textures
    // outside the system-memory pool).
    bool IsRenderTarget() const;
    // Where a render target's pixels live, for attaching it to a framebuffer: the GL texture, its
    // target (GL_TEXTURE_2D or a cube face) and level. For a texture level, Texture() first uploads
    // what locks wrote, and locks read the level back from GL from then on.
    GLuint Texture() const;
    GLenum TextureTarget() const;
    GLint Level() const { return static_cast<GLint>(m_level); }
    // The texture a level belongs to; null for other surfaces.
    IDirect3DBaseTexture8* Container() const { return m_container; }
    GLuint ReadFramebuffer() const { return m_readFramebuffer; }
    UINT Width() const { return m_width; }
    UINT Height() const { return m_height; }
    D3DFORMAT Format() const { return m_format; }

private:
    CGLSurface(CGLDevice* device, UINT width, UINT height, D3DFORMAT format, bool ownedByDevice);
    UINT Pitch() const;
    void WriteBack(const RECT& rect);

    CGLDevice* m_device;
    bool m_ownedByDevice;
    std::atomic<ULONG> m_references{1};
    UINT m_width;
    UINT m_height;
    D3DFORMAT m_format;
    std::vector<std::uint8_t> m_pixels;          // system memory, or the render target while locked
    GLuint m_texture = 0;
    GLuint m_readFramebuffer = 0;
    bool m_locked = false;
    RECT m_lockRect;
    DWORD m_lockFlags = 0;
    CGLTextureStorage* m_storage = nullptr;       // texture levels: the texture's levels
    IDirect3DBaseTexture8* m_container = nullptr;
    UINT m_face = 0;
    UINT m_level = 0;
};

}  // namespace vyxPlatform::gfx
