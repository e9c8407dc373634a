// The 2D screen layer: rectangles, text and object previews that scripts queue during a frame,
// drawn over the scene and emptied; the bitmap fonts; the fade; the "gui_Update" hook.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/vyxEngineObject.h"
#include "math/vyxMatrix4D.h"
#include "math/vyxVector3D.h"
#include "platform/gfx/vyxD3D8.h"
#include "screen/vyxFade.h"
#include "screen/vyxGlyphRect.h"
#include "screen/vyxScreenItem.h"

class CBitmapFont;
class CScreenWindow;

class CScreen : public CEngineObject {
public:
    // What an item draws, told by the first character of its text.
    enum EItemKind { ITEM_PLAIN, ITEM_TEXTURE, ITEM_FONT_TEXT, ITEM_CONSOLE_TEXT, ITEM_PREVIEW };

    // Pre-transformed vertex of every 2D quad.
    struct SVertex {
        float x, y, z, rhw;
        D3DCOLOR colour;
        float u, v;
    };
    static constexpr DWORD kFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    // Where the screen and the console load the pictures they draw.
    static constexpr const char* kTextureFolder = ".\\Textures\\";

    // Screen point to texture coordinates: ((px - x) / m + u0, (py - y) / o + v0).
    struct STexTransform {
        float x, y, m, o, u0, v0;
        void Apply(float px, float py, float& u, float& v) const {
            u = (px - x) / m + u0;
            v = (py - y) / o + v0;
        }
    };

    CScreen();
    ~CScreen() override;

    // Fonts: the screen owns them; a font's number is its index.
    void AddFont(CBitmapFont* font);
    CBitmapFont* GetFont(int index) const;
    int GetFontCount() const { return static_cast<int>(m_fonts.size()); }

    // Windows: the last is the topmost.
    CScreenWindow* GetWindowById(const std::string& id) const;
    void BringToFront(CScreenWindow* window);
    const std::vector<CScreenWindow*>& Windows() const { return m_windows; }
    void GetWindowCursor(int& x, int& y) const { x = m_cursorX; y = m_cursorY; }
    void SetWindowCursor(int x, int y) { m_cursorX = x; m_cursorY = y; }

    // The queue of this frame, drawn and emptied by Render.
    void AddItem(const CScreenItem& item) { m_queue->push_back(item); }
    const std::vector<CScreenItem>& Items() const { return *m_queue; }
    // Sends the items queued from now on into `queue` (null: the screen's own) and returns the
    // queue used until now; a render-to-texture pass collects its items this way.
    std::vector<CScreenItem>* SetItemQueue(std::vector<CScreenItem>* queue);
    // The font and clip rectangle that scripts give to the items they make.
    int GetScriptFont() const { return m_scriptFont; }
    void SetScriptFont(int index) { m_scriptFont = index; }
    void SetScriptClip(int x, int y, int w, int h);
    void GetScriptClip(int& x, int& y, int& w, int& h) const;

    CFade& GetFade() { return m_fade; }

    void DrawItems(IDirect3DDevice8* device, CEngine* engine, const std::vector<CScreenItem>& items);
    static void Set2DStates(IDirect3DDevice8* device);
    // One quad; nothing when w or h is not positive. Without a transform the corners get (0, 0)
    // to (1, 1).
    static void DrawRect(IDirect3DDevice8* device, float x, float y, float w, float h, D3DCOLOR colour,
                         const STexTransform* transform, float angle);
    // Text in the console's font; "\B" "\b" and "\I" "\i" switch bold and italic, kept between calls.
    void DrawConsoleText(IDirect3DDevice8* device, IDirect3DTexture8* texture, const SGlyphRect* glyphs, float x,
                         float y, float cellWidth, float cellHeight, float advance, const char* text,
                         D3DCOLOR colour);

    // The pieces of the drawing, each on its own.
    static EItemKind KindOf(const std::string& text);
    static void GetBlendFactors(int mode, DWORD& source, DWORD& destination);
    // False when the item's texture window cannot be mapped (a zero zoom).
    static bool MakeTexTransform(const CScreenItem& item, STexTransform& transform);
    static void BuildQuad(float x, float y, float w, float h, D3DCOLOR colour, const STexTransform* transform,
                          float angle, SVertex out[4]);
    // The triangles of console-font text (six vertices a cell, twice for bold); advances the switches.
    std::vector<SVertex> BuildConsoleText(const SGlyphRect* glyphs, float x, float y, float cellWidth,
                                          float cellHeight, float advance, const char* text, D3DCOLOR colour);
    bool IsConsoleBold() const { return m_bold; }
    bool IsConsoleItalic() const { return m_italic; }
    // The view of a model preview: circling the centre at radius x scale x 1.5, a little above it.
    static Matrix4D PreviewView(const Matrix4D& world, float radius, const Vector3D& modelCentre, float time,
                                Vector3D* eye = nullptr);

    bool OnEvict() override;
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    bool Update(CEngine* engine) override;
    int Render(IDirect3DDevice8* device, CEngine* engine) override;
    bool OnDelete(CEngine* engine) override;

private:
    void DrawFontText(IDirect3DDevice8* device, const CScreenItem& item);
    void BindItemTexture(IDirect3DDevice8* device, CEngine* engine, const std::string& name);
    void DrawQuadItem(IDirect3DDevice8* device, const CScreenItem& item);
    // The model object a "^" item names, or null.
    static CEngineObject* FindPreviewModel(const std::string& text);
    void PreviewModel(IDirect3DDevice8* device, CEngine* engine, const CScreenItem& item, CEngineObject& model);
    void DrawPreview(IDirect3DDevice8* device, CEngine* engine, const CScreenItem& item, CEngineObject& model,
                     const Matrix4D& view);
    static void SetItemFilters(IDirect3DDevice8* device);
    static void RestoreStates(IDirect3DDevice8* device);

    std::vector<std::unique_ptr<CBitmapFont>> m_fonts;
    int m_cursorX = 100, m_cursorY = 100;
    std::vector<CScreenWindow*> m_windows;   // not owned
    std::vector<CScreenItem> m_items;
    std::vector<CScreenItem>* m_queue = &m_items;
    CFade m_fade;
    int m_scriptFont = 0;
    int m_clipX = 0, m_clipY = 0, m_clipW = 0, m_clipH = 0;
    bool m_bold = false;
    bool m_italic = false;
};
