// ID3DXFont over the device interfaces: the GDI font's glyphs are rendered once into an A8R8G8B8
// atlas (white, coverage in alpha) and text is drawn as pre-transformed, alpha-blended quads.
#pragma once

#include <atomic>

#include "platform/gfx/vyxD3DX8.h"

namespace vyxPlatform::gfx {

class CD3DXFont final : public ID3DXFont {
public:
    static HRESULT Create(IDirect3DDevice8* device, HFONT font, ID3DXFont** d3dxFont);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    HRESULT Begin() override;
    INT DrawTextA(const char* text, INT count, RECT* rect, DWORD format, D3DCOLOR color) override;
    HRESULT End() override;

private:
    struct Glyph {
        int x = 0, y = 0;  // the cell's top-left in the atlas
        int advance = 0;
    };

    explicit CD3DXFont(IDirect3DDevice8* device);
    ~CD3DXFont() override;
    HRESULT BuildAtlas(HFONT font);
    void SaveAndSetStates();
    void RestoreStates();
    int LineWidth(const unsigned char* text, int count) const;

    std::atomic<ULONG> m_references{1};
    IDirect3DDevice8* m_device;
    IDirect3DTexture8* m_texture = nullptr;
    int m_atlasSize = 0;
    int m_cellHeight = 0;
    Glyph m_glyphs[256];
    DWORD m_savedStates = 0;
    bool m_begun = false;
};

}  // namespace vyxPlatform::gfx
