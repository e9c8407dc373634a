/*
 * Draws the 2D layer each frame. It sets 2D states, draws windows with background ones first, then
 * the queued items, then the fade, and finally restores 3D states. Each item's kind comes from the
 * first character of its text: '$' is bitmap-font text, '#' is console-font text, '^' previews a
 * model by handle, empty is a plain quad, and anything else names a texture. Update keeps the
 * cursor inside the viewport, steps the fade and calls the script's gui_Update.
 */
#include "screen/vyxScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "content/models/vyxPMObject.h"
#include "content/models/vyxPMTemplate.h"
#include "content/textures/vyxTexture.h"
#include "engine/vyxD3DMatrix.h"
#include "engine/vyxObjectRegistry.h"
#include "engine/vyxScene.h"
#include "engine/vyxTransformable.h"
#include "math/vyxMathFunctions.h"
#include "platform/gfx/vyxD3DX8.h"
#include "screen/vyxBitmapFont.h"
#include "screen/vyxConsole.h"
#include "screen/vyxScreenWindow.h"
#include "script/host/vyxScriptHost.h"

namespace {

// A corner of a quad about to be rotated.
void Rotate(CScreen::SVertex& v, float cx, float cy, float c, float s) {
    const float dx = v.x - cx;
    const float dy = v.y - cy;
    // With c = cos and s = sin of the angle: at a quarter turn (c 0, s 1), an offset of (1, 0)
    // becomes (0, -1).
    v.x = cx + dx * c + dy * s;
    v.y = cy + dy * c - dx * s;
}

void SetItemAddressing(IDirect3DDevice8* device, DWORD mode) {
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, mode);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, mode);
}

// Depth test and depth writes always switch together.
void SetDepth(IDirect3DDevice8* device, BOOL on) {
    device->SetRenderState(D3DRS_ZENABLE, on);
    device->SetRenderState(D3DRS_ZWRITEENABLE, on);
}

}  // namespace

CScreen::CScreen() = default;

CScreen::~CScreen() = default;

// ---------------------------------------------------------------------------------------------
// Fonts, windows, script state

void CScreen::AddFont(CBitmapFont* font) {
    // A null font is ignored.
    if (font) m_fonts.emplace_back(font);
}

CBitmapFont* CScreen::GetFont(int index) const {
    // A negative or too large index gives null.
    return index >= 0 && index < GetFontCount() ? m_fonts[static_cast<size_t>(index)].get() : nullptr;
}

CScreenWindow* CScreen::GetWindowById(const std::string& id) const {
    // The first window in drawing order that answers the id wins.
    for (CScreenWindow* window : m_windows)
        if (window->AnswersTo(id)) return window;
    return nullptr;
}

void CScreen::BringToFront(CScreenWindow* window) {
    const auto it = std::find(m_windows.begin(), m_windows.end(), window);
    if (it == m_windows.end()) return;
    // Moves the window to the end of the list, which is drawn last and so on top: [A, B, C]
    // becomes [B, C, A]. A window not in the list is ignored.
    std::rotate(it, it + 1, m_windows.end());
}

std::vector<CScreenItem>* CScreen::SetItemQueue(std::vector<CScreenItem>* queue) {
    std::vector<CScreenItem>* previous = m_queue;
    // Null goes back to m_items. The previous queue is returned so the caller can put it back;
    // Render draws only m_items.
    m_queue = queue ? queue : &m_items;
    return previous;
}

void CScreen::SetScriptClip(int x, int y, int w, int h) {
    m_clipX = x;
    m_clipY = y;
    m_clipW = w;
    m_clipH = h;
}

void CScreen::GetScriptClip(int& x, int& y, int& w, int& h) const {
    x = m_clipX;
    y = m_clipY;
    w = m_clipW;
    h = m_clipH;
}

// ---------------------------------------------------------------------------------------------
// Engine object

bool CScreen::OnEvict() {
    // Fonts do not outlive a device reset: scripts add them again.
    for (const auto& font : m_fonts) font->Release();
    // After release the list is emptied, so GetFont gives null until fonts are added again.
    m_fonts.clear();
    return true;
}

bool CScreen::OnDelete(CEngine* engine) {
    for (CScreenWindow* window : m_windows) window->OnDelete(engine);
    return true;
}

bool CScreen::Update(CEngine* engine) {
    // Without an engine nothing is clamped, stepped or called.
    if (!engine) return true;
    const D3DVIEWPORT8& viewport = engine->GetViewport();
    // The bounds include the viewport size itself: an 800-pixel-wide viewport allows x from 0 to
    // 800.
    m_cursorX = std::clamp(m_cursorX, 0, static_cast<int>(viewport.Width));
    m_cursorY = std::clamp(m_cursorY, 0, static_cast<int>(viewport.Height));
    m_fade.Step(engine->GetFrameTime());
    CScriptHost* host = engine->GetScriptHost();
    // The script hook runs only once a Lua state exists.
    if (host->GetLuaState()) host->CallGlobal("gui_Update", 0, 0);
    return true;
}

int CScreen::Render(IDirect3DDevice8* device, CEngine* engine) {
    // Without a device nothing is drawn, and queued items wait.
    if (!device) return 0;
    Set2DStates(device);
    SetItemFilters(device);
    // Two passes: background windows first, the others over them, each pass in list order.
    for (bool background : {true, false})
        for (CScreenWindow* window : m_windows)
            if (window->IsVisible() && window->IsBackground() == background) window->Render(device, engine);
    // Items queued while the queue is drawn (a preview's own hooks may queue) wait for the next frame.
    std::vector<CScreenItem> items;
    items.swap(m_items);
    DrawItems(device, engine, items);
    // DrawItems leaves depth on, so it is switched off again to lay the fade over everything.
    SetDepth(device, FALSE);
    m_fade.Draw(device, engine);
    // Brings back wrap addressing, linear filtering and depth for 3D drawing. Culling, fog and
    // blending stay as Set2DStates left them.
    RestoreStates(device);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// States

void CScreen::Set2DStates(IDirect3DDevice8* device) {
    // Stage 0 multiplies texture by vertex colour for both colour and alpha. Stage 1 is off,
    // blending is ordinary alpha, and addressing clamps so edges do not bleed.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    SetDepth(device, FALSE);
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    SetItemAddressing(device, D3DTADDRESS_CLAMP);
}

void CScreen::SetItemFilters(IDirect3DDevice8* device) {
    // Point minification keeps small text and icons sharp, while magnification stays linear.
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
}

void CScreen::RestoreStates(IDirect3DDevice8* device) {
    SetItemAddressing(device, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    SetDepth(device, TRUE);
}

// ---------------------------------------------------------------------------------------------
// Items

CScreen::EItemKind CScreen::KindOf(const std::string& text) {
    // For example, "$Hi" is font text, "#Hi" is console text, "^12" previews handle 12, and "" is
    // an untextured quad.
    if (text.empty()) return ITEM_PLAIN;
    switch (text[0]) {
        case '$': return ITEM_FONT_TEXT;
        case '#': return ITEM_CONSOLE_TEXT;
        case '^': return ITEM_PREVIEW;
        default: return ITEM_TEXTURE;
    }
}

void CScreen::GetBlendFactors(int mode, DWORD& source, DWORD& destination) {
    // Add puts source on top of what is there; multiply scales the destination by the source
    // colour and ignores alpha. Any other mode blends by source alpha.
    switch (mode) {
        case CScreenItem::MODE_ADD:
            source = D3DBLEND_SRCALPHA;
            destination = D3DBLEND_ONE;
            break;
        case CScreenItem::MODE_MULTIPLY:
            source = D3DBLEND_DESTCOLOR;
            destination = D3DBLEND_ZERO;
            break;
        default:
            source = D3DBLEND_SRCALPHA;
            destination = D3DBLEND_INVSRCALPHA;
            break;
    }
}

bool CScreen::MakeTexTransform(const CScreenItem& item, STexTransform& transform) {
    // Truncated within the int range: a script may give any size.
    float m = static_cast<float>(kivMath::TruncateToInt(item.w * item.u1));
    float o = static_cast<float>(kivMath::TruncateToInt(item.h * item.v1));
    // A window narrower than a pixel keeps its exact size rather than dividing by zero.
    if (m == 0.0f) m = item.w * item.u1;
    if (o == 0.0f) o = item.h * item.v1;
    // Zero, infinite or NaN products make the item undrawable; DrawQuadItem then skips it.
    if (m == 0.0f || o == 0.0f || !std::isfinite(m) || !std::isfinite(o)) return false;
    transform = {item.x, item.y, m, o, item.u0, item.v0};
    return true;
}

void CScreen::BuildQuad(float x, float y, float w, float h, D3DCOLOR colour, const STexTransform* transform,
                        float angle, SVertex out[4]) {
    // Corners run from the top left around to the bottom left, in screen pixels, so a triangle fan
    // over them makes two triangles. The default UVs map the whole texture once.
    const float xs[4] = {x, x + w, x + w, x};
    const float ys[4] = {y, y, y + h, y + h};
    const float us[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    const float vs[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        SVertex& v = out[i];
        v = {xs[i], ys[i], 0.0f, 1.0f, colour, us[i], vs[i]};
        // With a transform, each corner's UV is replaced by one worked out from its position.
        if (transform) transform->Apply(xs[i], ys[i], v.u, v.v);
    }
    if (angle == 0.0f) return;
    // Rotation is about the rectangle's centre; the angle is in radians, as std::cos takes it.
    const float cx = x + w / 2.0f;
    const float cy = y + h / 2.0f;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    for (int i = 0; i < 4; ++i) Rotate(out[i], cx, cy, c, s);
}

void CScreen::DrawRect(IDirect3DDevice8* device, float x, float y, float w, float h, D3DCOLOR colour,
                       const STexTransform* transform, float angle) {
    // Zero or negative sizes draw nothing.
    if (w <= 0.0f || h <= 0.0f) return;
    SVertex vertices[4];
    BuildQuad(x, y, w, h, colour, transform, angle, vertices);
    device->SetVertexShader(kFVF);
    // Two triangles from the four-corner fan.
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, vertices, sizeof(SVertex));
}

void CScreen::DrawItems(IDirect3DDevice8* device, CEngine* engine, const std::vector<CScreenItem>& items) {
    if (!device) return;
    // States are set again because the windows drawn before may have changed them.
    Set2DStates(device);
    device->SetPixelShader(0);
    SetItemFilters(device);
    for (const CScreenItem& item : items) {
        const EItemKind kind = KindOf(item.text);
        if (kind == ITEM_FONT_TEXT) {
            // Font text draws through the font itself, without the item's blend mode.
            DrawFontText(device, item);
            continue;
        }
        // Console and preview items start with no texture bound; the console text binds its own
        // glyph texture.
        if (kind == ITEM_TEXTURE)
            BindItemTexture(device, engine, item.text);
        else
            device->SetTexture(0, nullptr);
        DWORD source = 0, destination = 0;
        GetBlendFactors(item.mode, source, destination);
        device->SetRenderState(D3DRS_SRCBLEND, source);
        device->SetRenderState(D3DRS_DESTBLEND, destination);
        switch (kind) {
            case ITEM_CONSOLE_TEXT:
                // Needs the engine's console; each glyph cell is item.w by item.h, advancing by
                // item.w, and the text after '#' is drawn.
                if (CConsole* console = engine ? engine->GetConsole() : nullptr)
                    DrawConsoleText(device, console->GetFontTexture(), console->GetGlyphTable(), item.x, item.y,
                                    item.w, item.h, item.w, item.text.c_str() + 1, item.colour);
                break;
            case ITEM_PREVIEW:
                // The text after '^' must name a PM object's handle.
                if (CEngineObject* model = engine ? FindPreviewModel(item.text) : nullptr)
                    PreviewModel(device, engine, item, *model);
                break;
            default:
                DrawQuadItem(device, item);
                break;
        }
    }
    // Once, after all items.
    RestoreStates(device);
}

void CScreen::DrawFontText(IDirect3DDevice8* device, const CScreenItem& item) {
    CBitmapFont* font = GetFont(item.font);
    if (!font) return;
    // A font not ready, for example after a device reset, gets its textures made at first use.
    if (!font->IsReady()) {
        font->CreateTextures(device);
        font->OnReset();
    }
    // Positions truncated to whole pixels.
    const float x = static_cast<float>(kivMath::TruncateToInt(item.x));
    const float y = static_cast<float>(kivMath::TruncateToInt(item.y));
    font->DrawString(x, y, item.colour, item.text.c_str() + 1, 0);
}

void CScreen::BindItemTexture(IDirect3DDevice8* device, CEngine* engine, const std::string& name) {
    CTexture* texture = nullptr;
    if (engine) {
        // A name not yet known is loaded from kTextureFolder and looked up again.
        texture = engine->FindTexture(name);
        if (!texture && engine->LoadTexture(kTextureFolder, name, 1, D3DFMT_UNKNOWN))
            texture = engine->FindTexture(name);
    }
    // A missing texture or a failed bind leaves the quad untextured, drawn in its colour alone.
    if (!texture || !texture->Bind(device, 0)) device->SetTexture(0, nullptr);
}

void CScreen::DrawQuadItem(IDirect3DDevice8* device, const CScreenItem& item) {
    STexTransform transform;
    if (!MakeTexTransform(item, transform)) return;
    // A repeat below 1 on either axis uses wrap addressing; otherwise edges clamp.
    SetItemAddressing(device, item.u1 < 1.0f || item.v1 < 1.0f ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
    DrawRect(device, item.x, item.y, item.w, item.h, item.colour, &transform, item.angle);
}

// ---------------------------------------------------------------------------------------------
// Console-font text

std::vector<CScreen::SVertex> CScreen::BuildConsoleText(const SGlyphRect* glyphs, float x, float y, float cellWidth,
                                                        float cellHeight, float advance, const char* text,
                                                        D3DCOLOR colour) {
    std::vector<SVertex> vertices;
    // Null input or a non-positive cell gives no vertices.
    if (!glyphs || !text || cellWidth <= 0.0f || cellHeight <= 0.0f) return vertices;
    // The italic shift moves only the top edge, slanting the glyph by 0.3 of a cell.
    const float slant = 0.3f * cellWidth;
    for (const char* p = text; *p; ++p) {
        // "\B" and "\I" switch bold and italic on, "\b" and "\i" off. The flags are members, so
        // they carry over to later text. Any other backslash pair, or a trailing backslash, is
        // drawn as it stands.
        if (p[0] == '\\' && p[1]) {
            bool* flag = p[1] == 'B' || p[1] == 'b' ? &m_bold : p[1] == 'I' || p[1] == 'i' ? &m_italic : nullptr;
            if (flag) {
                *flag = p[1] == 'B' || p[1] == 'I';
                ++p;
                continue;
            }
        }
        // Indexed as unsigned char, so bytes above 127 reach entries 128 to 255 rather than a
        // negative index.
        const SGlyphRect& g = glyphs[static_cast<unsigned char>(*p)];
        const float shift = m_italic ? slant : 0.0f;
        // Bold draws the glyph a second time one pixel to the right.
        for (int pass = 0; pass < (m_bold ? 2 : 1); ++pass) {
            const float left = x + static_cast<float>(pass);
            const SVertex tl{left + shift, y, 0.0f, 1.0f, colour, g.left, g.top};
            const SVertex tr{left + cellWidth + shift, y, 0.0f, 1.0f, colour, g.right, g.top};
            const SVertex br{left + cellWidth, y + cellHeight, 0.0f, 1.0f, colour, g.right, g.bottom};
            const SVertex bl{left, y + cellHeight, 0.0f, 1.0f, colour, g.left, g.bottom};
            // Six vertices, two triangles, per pass: "Hi" in bold gives 2 x 2 x 6 = 24.
            vertices.insert(vertices.end(), {tl, tr, br, tl, br, bl});
        }
        // The advance is separate from the cell width, so glyphs can overlap or leave gaps.
        x += advance;
    }
    return vertices;
}

void CScreen::DrawConsoleText(IDirect3DDevice8* device, IDirect3DTexture8* texture, const SGlyphRect* glyphs,
                              float x, float y, float cellWidth, float cellHeight, float advance, const char* text,
                              D3DCOLOR colour) {
    const std::vector<SVertex> vertices =
        BuildConsoleText(glyphs, x, y, cellWidth, cellHeight, advance, text, colour);
    // Without its glyph texture (evicted, or never made) the console's font shows nothing.
    if (vertices.empty() || !texture) return;
    device->SetTexture(0, texture);
    device->SetVertexShader(kFVF);
    // Three vertices per triangle.
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(vertices.size() / 3), vertices.data(),
                            sizeof(SVertex));
    // Unbound afterwards so the next item does not inherit the glyph texture.
    device->SetTexture(0, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Model previews

CEngineObject* CScreen::FindPreviewModel(const std::string& text) {
    char* end = nullptr;
    // The number after '^' is read as a handle; trailing text is ignored ("^12abc" gives 12), and
    // no digits give null.
    const double number = std::strtod(text.c_str() + 1, &end);
    if (end == text.c_str() + 1) return nullptr;
    CEngineObject* object = CObjectRegistry::FindHandle(number);
    return object && object->AsPMObject() ? object : nullptr;
}

Matrix4D CScreen::PreviewView(const Matrix4D& world, float radius, const Vector3D& modelCentre, float time,
                              Vector3D* eye) {
    // Eye distance is 1.5 times the radius times the largest scale, circling 0.3 radians per time
    // unit. Radius 2 at scale 1 gives distance 3 and an eye 0.75 above the centre; a full circle
    // takes about 20.9 time units.
    const float distance = radius * world.GetScale().GetMaxComponent() * 1.5f;
    const float angle = time * 0.3f;
    // The template's centre, moved into world space by the object's world matrix.
    const Vector3D centre = modelCentre * world;
    const Vector3D from =
        centre + Vector3D(distance * std::sin(angle), distance / 4.0f, distance * std::cos(angle));
    if (eye) *eye = from;
    const D3DXVECTOR3 d3dEye(from.x, from.y, from.z);
    const D3DXVECTOR3 d3dAt(centre.x, centre.y, centre.z);
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXMATRIX view;
    // Left-handed look-at with y up.
    D3DXMatrixLookAtLH(&view, &d3dEye, &d3dAt, &up);
    return Matrix4D(&view.m[0][0]);
}

void CScreen::PreviewModel(IDirect3DDevice8* device, CEngine* engine, const CScreenItem& item, CEngineObject& model) {
    CTransformable* placed = model.AsTransformable();
    CPMObject* pm = model.AsPMObject();
    // Needs a placed PM object with a template; anything else draws no preview.
    if (!placed || !pm || !pm->GetTemplate()) return;
    // The camera circles the template's centre.
    DrawPreview(device, engine, item, model,
                PreviewView(*placed->GetWorldMatrix(), placed->GetRadius(), pm->GetTemplate()->GetCenter(),
                            engine->GetTime()));
}

void CScreen::DrawPreview(IDirect3DDevice8* device, CEngine* engine, const CScreenItem& item, CEngineObject& model,
                          const Matrix4D& view) {
    D3DVIEWPORT8 previous{};
    device->GetViewport(&previous);
    // Copied from the current viewport so its depth range is kept; negative positions and sizes
    // clamp to 0.
    D3DVIEWPORT8 box = previous;
    box.X = static_cast<DWORD>(std::max(0, kivMath::TruncateToInt(item.x)));
    box.Y = static_cast<DWORD>(std::max(0, kivMath::TruncateToInt(item.y)));
    box.Width = static_cast<DWORD>(std::max(0, kivMath::TruncateToInt(item.w)));
    box.Height = static_cast<DWORD>(std::max(0, kivMath::TruncateToInt(item.h)));
    // An empty box returns before any state changes.
    if (box.Width == 0 || box.Height == 0) return;
    // Saved so the engine's view matrix and the device's view transform can both be put back.
    const Matrix4D previousView = *engine->GetMatrix(CEngine::MATRIX_VIEW);
    device->SetViewport(&box);
    engine->SetMatrix(CEngine::MATRIX_VIEW, view);
    const D3DXMATRIX d3dView = vyxLib::ToD3D(view);
    device->SetTransform(D3DTS_VIEW, &d3dView);
    // Clears depth only within the box viewport, leaving colour, so the model is drawn over the 2D
    // content already there.
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    SetDepth(device, TRUE);
    model.Render(device, engine);
    SetDepth(device, FALSE);
    // Restored in the reverse order of the changes above.
    device->SetViewport(&previous);
    engine->SetMatrix(CEngine::MATRIX_VIEW, previousView);
    const D3DXMATRIX d3dPrevious = vyxLib::ToD3D(previousView);
    device->SetTransform(D3DTS_VIEW, &d3dPrevious);
    // The model's own rendering may change any state, so the 2D states are applied again for the
    // remaining items.
    Set2DStates(device);
    device->SetPixelShader(0);
    SetItemFilters(device);
}
