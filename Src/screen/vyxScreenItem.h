// One 2D item queued for the screen layer: a rectangle with a colour, a texture window and what it
// shows (a texture name, "$" bitmap-font text, "#" console-font text, "^" a model preview, or
// nothing for a plain quad).
#pragma once

#include <string>

#include "platform/gfx/vyxD3D8.h"

class CScreenItem {
public:
    // Blend kinds of `mode`; any other value blends by alpha.
    enum EMode { MODE_ADD = 0, MODE_ALPHA = 1, MODE_MULTIPLY = 2 };

    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    // The clip rectangle current when the item was made; recorded, not applied.
    int clipX = 0, clipY = 0, clipW = 0, clipH = 0;
    D3DCOLOR colour = 0xFFFFFFFF;
    // The rectangle shows texture coordinates U0..U0 + 1/U1 and V0..V0 + 1/V1.
    float u0 = 0.0f, v0 = 0.0f;
    float u1 = 1.0f, v1 = 1.0f;
    std::string text;
    int mode = MODE_ALPHA;
    int font = 0;
    float angle = 0.0f;   // radians, about the rectangle's centre
};
