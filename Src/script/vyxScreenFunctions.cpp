// The 2D screen, word wrap, debug line, light and flare functions.
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "content/textures/vyxTexture.h"
#include "engine/vyxLightManager.h"
#include "engine/vyxScene.h"
#include "engine/vyxStringUtil.h"
#include "screen/vyxBitmapFont.h"
#include "screen/vyxScreen.h"
#include "screen/vyxScreenItem.h"
#include "screen/vyxScreenWindow.h"
#include "script/host/vyxScriptArgs.h"
#include "script/vyxScreenFunctions.h"
#include "script/vyxScriptFunctions.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace vyxLib {

namespace {

// Reads argument `index` as a number, using `def` when it is absent, and passes it through
// ColourChannel. Callers shift the result into one byte of a colour word.
D3DCOLOR ColourByte(lua_State* L, int index, double def) { return ColourChannel(luaL_optnumber(L, index, def)); }

// The item ScrRect and ScrRectNow make from their arguments.
CScreenItem ItemFromArguments(lua_State* L, CEngine& engine) {
    const D3DVIEWPORT8& viewport = engine.GetViewport();
    CScreen* screen = engine.GetScreen();
    CScreenItem item;
    item.text = luaL_optstring(L, 1, "");
    item.x = ScriptOptFloat(L, 2, 0);
    item.y = ScriptOptFloat(L, 3, 0);
    // Width and height default to the whole viewport, so ScrRect with only text covers the screen.
    item.w = ScriptOptFloat(L, 4, viewport.Width);
    item.h = ScriptOptFloat(L, 5, viewport.Height);
    item.mode = ScriptOptInt(L, 6, 1);
    // Arguments 7, 8, 9 and 10 are red, green, blue and alpha, packed alpha first: with channels
    // 0xFF, 0, 0 and alpha 0x80 the word is 0x80FF0000.
    item.colour = ColourByte(L, 10, 255) << 24 | ColourByte(L, 7, 255) << 16 | ColourByte(L, 8, 255) << 8 |
                  ColourByte(L, 9, 255);
    item.u0 = ScriptOptFloat(L, 11, 0);
    item.v0 = ScriptOptFloat(L, 12, 0);
    // The texture window defaults to u and v from 0 to 1.
    item.u1 = ScriptOptFloat(L, 13, 1);
    item.v1 = ScriptOptFloat(L, 14, 1);
    item.angle = ScriptOptFloat(L, 15, 0);
    // Font index and clip rectangle are copied from the screen at this moment, so a later ScrFont
    // or ScrClip does not change an item already made.
    item.font = screen->GetScriptFont();
    screen->GetScriptClip(item.clipX, item.clipY, item.clipW, item.clipH);
    return item;
}

// The script font with its device objects made, or null.
CBitmapFont* ReadyScriptFont(CEngine& engine) {
    // The font at the current script font index; null when no font has that index.
    CBitmapFont* font = engine.GetScreen()->GetFont(engine.GetScreen()->GetScriptFont());
    if (!font) return nullptr;
    // Textures are made only once and only when a device exists; without one the font is returned
    // not ready.
    if (!font->IsReady() && engine.GetDevice()) {
        font->CreateTextures(engine.GetDevice());
        font->OnReset();
    }
    return font;
}

// Width of `text` in pixels, or 0 when there is no font or the measure fails.
int TextWidth(const CBitmapFont* font, const std::string& text) {
    SIZE size{};
    return font && SUCCEEDED(font->MeasureText(text.c_str(), &size)) ? static_cast<int>(size.cx) : 0;
}

// Length without escape pairs: a backslash followed by B, I, b or i counts as 0. For example
// "\Bhi" counts 2, and "\B\I" counts 0.
int VisibleLength(const std::string& word) {
    int length = static_cast<int>(word.size());
    for (size_t i = 0; i + 1 < word.size(); ++i) {
        const char next = word[i + 1];
        // `++i` skips the escape letter, so it cannot begin a second pair.
        if (word[i] == '\\' && (next == 'B' || next == 'I' || next == 'b' || next == 'i')) {
            length -= 2;
            ++i;
        }
    }
    return length;
}

// Three consecutive arguments from `first` as red, green and blue, each divided by 255. Alpha is
// always 0.
D3DCOLORVALUE ColourValue(lua_State* L, int first) {
    return {static_cast<float>(ColourByte(L, first, 255)) / 255.0f,
            static_cast<float>(ColourByte(L, first + 1, 255)) / 255.0f,
            static_cast<float>(ColourByte(L, first + 2, 255)) / 255.0f, 0.0f};
}

}  // namespace

SWrappedLine WrapLine(const std::string& text, int line, const std::function<bool(const std::string&,
                                                                                      const std::string&, int)>& ends) {
    std::vector<std::string> words;
    std::string word;
    std::istringstream stream(text);
    while (stream >> word) words.push_back(word);
    SWrappedLine result;
    std::string current;
    int count = 0;
    int n = 0;
    // Runs one step past the last word, so the final partial line is flushed by the same code as
    // every other line.
    for (size_t i = 0; i <= words.size(); ++i) {
        const bool last = i == words.size();
        const std::string* w = last ? nullptr : &words[i];
        const bool breaking = w && !w->empty() && (*w)[0] == '|';
        // `ends` is only asked for a real, non-bar word. The short-circuit keeps `*w` from being
        // read when `w` is null.
        if (last || breaking || ends(current, *w, count)) {
            // An empty line is neither counted nor returned. A leading bar or two bars in a row
            // therefore add no blank lines. A word too long for any line is flushed past an empty
            // line and then placed on a line of its own, never dropped.
            if (!current.empty()) {
                // Only the asked-for line is kept; counting goes on so `lines` is the total.
                if (n == line) result.text = current;
                ++n;
            }
            current.clear();
            count = 0;
            if (last) break;
        }
        // The bar only breaks: what follows it in the same word starts the new line.
        const std::string kept = breaking ? w->substr(1) : *w;
        // A bare "|" leaves `kept` empty and adds nothing to the new line.
        if (!kept.empty()) {
            current += kept + " ";
            count += VisibleLength(kept) + 1;
        }
    }
    result.lines = n;
    return result;
}

// Adds the item to the screen's list through AddItem; ScrRectNow instead draws it at once.
int VYX_ScrRect(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    engine->GetScreen()->AddItem(ItemFromArguments(L, *engine));
    return 0;
}

int VYX_ScrRectNow(lua_State* L) {
    CEngine* engine = GetEngine();
    // Drawing at once needs a device, so without one nothing happens.
    if (!engine || !engine->GetDevice()) return 0;
    const std::vector<CScreenItem> items{ItemFromArguments(L, *engine)};
    engine->GetScreen()->DrawItems(engine->GetDevice(), engine, items);
    return 0;
}

int VYX_ScrFont(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    // Selects the script font by index, default 0; items made afterwards carry it.
    engine->GetScreen()->SetScriptFont(ScriptOptInt(L, 1, 0));
    return 0;
}

int VYX_ScrAddFont(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    const char* face = luaL_optstring(L, 1, "");
    const int height = ScriptOptInt(L, 2, 0);
    int flags = 0;
    // Arguments 3 to 6 each turn one flag on when above 0: bold, italic, ANSI and dollar in that
    // order.
    if (luaL_optnumber(L, 3, 0) > 0) flags |= CBitmapFont::FONT_BOLD;
    if (luaL_optnumber(L, 4, 0) > 0) flags |= CBitmapFont::FONT_ITALIC;
    if (luaL_optnumber(L, 5, 0) > 0) flags |= CBitmapFont::FONT_ANSI;
    if (luaL_optnumber(L, 6, 0) > 0) flags |= CBitmapFont::FONT_DOLLAR;
    engine->GetScreen()->AddFont(new CBitmapFont(face, height, flags));
    return 0;
}

// Always returns two numbers, width then height. Both are 0 when there is no engine, no script
// font or the measure fails.
int VYX_ScrStringSize(lua_State* L) {
    const char* text = luaL_optstring(L, 1, "");
    CEngine* engine = GetEngine();
    SIZE size{};
    if (engine) {
        if (const CBitmapFont* font = ReadyScriptFont(*engine); !font || FAILED(font->MeasureText(text, &size)))
            size = SIZE{};
    }
    lua_pushnumber(L, size.cx);
    lua_pushnumber(L, size.cy);
    return 2;
}

// Returns the longest fitting beginning of the text and 1 when it was cut, else 0. Without a font
// the whole text is returned with 0.
int VYX_ScrStringClip(lua_State* L) {
    const char* text = luaL_optstring(L, 1, "");
    const int maxWidth = ScriptOptInt(L, 2, 0);
    CEngine* engine = GetEngine();
    const CBitmapFont* font = engine ? ReadyScriptFont(*engine) : nullptr;
    const size_t length = std::strlen(text);
    // Dropping the last character until the text fits keeps its longest beginning that fits.
    const size_t kept = font ? font->FittingLength(text, maxWidth) : length;
    lua_pushlstring(L, text, kept);
    lua_pushnumber(L, kept < length ? 1 : 0);
    return 2;
}

int VYX_ScrSize(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    lua_pushnumber(L, engine->GetViewport().Width);
    lua_pushnumber(L, engine->GetViewport().Height);
    return 2;
}

// Missing arguments give the whole viewport, so ScrClip() with no arguments resets the clip.
int VYX_ScrClip(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    const D3DVIEWPORT8& viewport = engine->GetViewport();
    engine->GetScreen()->SetScriptClip(ScriptOptInt(L, 1, 0), ScriptOptInt(L, 2, 0), ScriptOptInt(L, 3, viewport.Width),
                                       ScriptOptInt(L, 4, viewport.Height));
    return 0;
}

// By default the colour target and depth buffer are cleared but not stencil. If all three
// arguments are 0 or less, Clear is not called.
int VYX_ScrClear(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine || !engine->GetDevice()) return 0;
    DWORD flags = 0;
    if (luaL_optnumber(L, 1, 1) > 0) flags |= D3DCLEAR_TARGET;
    if (luaL_optnumber(L, 2, 1) > 0) flags |= D3DCLEAR_ZBUFFER;
    if (luaL_optnumber(L, 3, 0) > 0) flags |= D3DCLEAR_STENCIL;
    // The target is cleared to the engine's background colour, depth to 1.0 and stencil to 0.
    if (flags) engine->GetDevice()->Clear(0, nullptr, flags, engine->GetBackground(), 1.0f, 0);
    return 0;
}

int VYX_Fade(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    // Any nonzero first argument fades in, 0 fades out; a nonzero second one asks for an instant
    // change.
    const bool fadeIn = ScriptOptInt(L, 1, 0) != 0;
    const bool instant = ScriptOptInt(L, 2, 0) != 0;
    if (fadeIn) {
        engine->GetScreen()->GetFade().FadeIn(instant);
    } else {
        engine->GetScreen()->GetFade().FadeOut(instant);
    }
    return 0;
}

int VYX_Window(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    CEngine* engine = GetEngine();
    // A missing engine or unknown window name gives 0. The command argument is only checked when
    // the window exists.
    CScreenWindow* window = engine ? engine->GetScreen()->GetWindowById(name) : nullptr;
    int result = 0;
    if (window) {
        const std::string command = ToLower(luaL_checkstring(L, 2));
        // Show and hide answer 1; "visible" answers the window's state; any other command answers
        // 0.
        if (command == "show" || command == "hide") {
            window->SetVisible(command == "show");
            result = 1;
        } else if (command == "visible") {
            result = window->IsVisible() ? 1 : 0;
        }
    }
    lua_pushnumber(L, result);
    return 1;
}

int VYX_GetLine(lua_State* L) {
    const std::string text = luaL_optstring(L, 1, "");
    const int line = ScriptOptInt(L, 2, 0);
    const int charWidth = ScriptOptInt(L, 3, 1);
    const int maxWidth = ScriptOptInt(L, 4, 1);
    // In double: a script's width times a line's count may pass the int range.
    const SWrappedLine wrapped = WrapLine(text, line, [&](const std::string&, const std::string& word, int count) {
        return maxWidth < (static_cast<double>(VisibleLength(word)) + count) * charWidth;
    });
    lua_pushlstring(L, wrapped.text.data(), wrapped.text.size());
    lua_pushnumber(L, wrapped.lines);
    return 2;
}

int VYX_GetLine1(lua_State* L) {
    const std::string text = luaL_optstring(L, 1, "");
    const int line = ScriptOptInt(L, 2, 0);
    const int maxWidth = ScriptOptInt(L, 3, 1);
    CEngine* engine = GetEngine();
    // Unlike GetLine, this returns nothing when there is no engine.
    if (!engine) return 0;
    // Without a script font every width is 0: the text stays on one line.
    const CBitmapFont* font = ReadyScriptFont(*engine);
    const SWrappedLine wrapped =
        WrapLine(text, line, [&](const std::string& current, const std::string& word, int) {
            // Measured in pixels: the current line, with its trailing blank, plus the next word
            // must stay within maxWidth.
            return maxWidth < TextWidth(font, current) + TextWidth(font, word);
        });
    lua_pushlstring(L, wrapped.text.data(), wrapped.text.size());
    lua_pushnumber(L, wrapped.lines);
    return 2;
}

int VYX_Line3D(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    // Start vector at argument 1, end at 4, colour from 7 to 9. Alpha is forced to 0xFF so the
    // line is always opaque.
    const D3DCOLOR colour = 0xFF000000 | ColourByte(L, 7, 255) << 16 | ColourByte(L, 8, 255) << 8 | ColourByte(L, 9, 255);
    engine->AddDebugLine(ScriptOptVector(L, 1), ScriptOptVector(L, 4), colour);
    return 0;
}

int VYX_AddLight(lua_State* L) {
    CEngine* engine = GetEngine();
    CLightManager* lights = engine ? engine->GetLightManager() : nullptr;
    if (!lights) return 0;
    // Zero-initialised, so every field not set below stays 0.
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_POINT;
    const Vector3D position = ScriptOptVector(L, 1);
    light.Position = {position.x, position.y, position.z};
    // Range defaults to 0, and attenuation defaults to constant 1 and linear 0.
    light.Range = ScriptOptFloat(L, 4, 0);
    // Diffuse and ambient both get the same colour, from arguments 5 to 7.
    light.Diffuse = light.Ambient = ColourValue(L, 5);
    light.Attenuation0 = ScriptOptFloat(L, 8, 1);
    light.Attenuation1 = ScriptOptFloat(L, 9, 0);
    lights->AddLight(light);
    return 0;
}

int VYX_AddSpotLight(lua_State* L) {
    CEngine* engine = GetEngine();
    CLightManager* lights = engine ? engine->GetLightManager() : nullptr;
    if (!lights) return 0;
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_SPOT;
    const Vector3D position = ScriptOptVector(L, 1);
    // Argument 4 is a point the spot aims at, not a direction. A zero-length result is left as the
    // zero vector instead of being divided by 0.
    Vector3D direction = ScriptOptVector(L, 4) - position;
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (length > 0.0f) direction = direction * (1.0f / length);
    light.Position = {position.x, position.y, position.z};
    light.Direction = {direction.x, direction.y, direction.z};
    light.Range = ScriptOptFloat(L, 7, 0);
    // Theta and Phi are passed through as given, with default 0; Falloff is always 1.
    light.Theta = ScriptOptFloat(L, 8, 0);
    light.Phi = ScriptOptFloat(L, 9, 0);
    light.Falloff = 1.0f;
    // Diffuse, specular and ambient all share the colour from arguments 10 to 12.
    light.Diffuse = light.Specular = light.Ambient = ColourValue(L, 10);
    light.Attenuation0 = ScriptOptFloat(L, 13, 1);
    light.Attenuation1 = ScriptOptFloat(L, 14, 0);
    lights->AddLight(light);
    return 0;
}

int VYX_AddFlare(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    const Vector3D position = ScriptOptVector(L, 1);
    const float size = ScriptOptFloat(L, 4, 0);
    const char* name = luaL_optstring(L, 5, "");
    // Arguments 6, 7 and 8 are red, green and blue; argument 9 is alpha, packed into the top byte.
    const D3DCOLOR colour = ColourByte(L, 9, 255) << 24 | ColourByte(L, 6, 255) << 16 | ColourByte(L, 7, 255) << 8 |
                            ColourByte(L, 8, 255);
    const int mode = ScriptOptInt(L, 10, 0);
    // The texture is loaded from the Textures folder by name, then looked up by that same name for
    // the sprite.
    engine->LoadTexture(".\\Textures\\", name, 1, D3DFMT_UNKNOWN);
    // Mode 1 passes 9 to AddSprite; any other mode passes 8.
    engine->AddSprite(position, size, engine->FindTexture(name), mode == 1 ? 9 : 8, 0.0f, 0.0f, colour);
    return 0;
}

// Table of script names; RegisterGlobals keeps pointers to these entries, so the vector is a
// function-local static.
const std::vector<ScriptFunction>& ScreenScriptFunctions() {
    static const std::vector<ScriptFunction> functions = {
        {"Window", VYX_Window},         {"Line3D", VYX_Line3D},
        {"ScrRect", VYX_ScrRect},       {"ScrRectNow", VYX_ScrRectNow},
        {"ScrFont", VYX_ScrFont},       {"ScrStringSize", VYX_ScrStringSize},
        {"ScrStringClip", VYX_ScrStringClip}, {"ScrSize", VYX_ScrSize},
        {"ScrClip", VYX_ScrClip},       {"ScrClear", VYX_ScrClear},
        {"ScrAddFont", VYX_ScrAddFont}, {"Fade", VYX_Fade},
        {"GetLine", VYX_GetLine},       {"GetLine1", VYX_GetLine1},
        {"AddLight", VYX_AddLight},     {"AddSpotLight", VYX_AddSpotLight},
        {"AddFlare", VYX_AddFlare},
    };
    return functions;
}

}  // namespace vyxLib
