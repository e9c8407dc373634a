// The texture coordinates of one character cell of a glyph texture.
#pragma once

struct SGlyphRect {
    float left = 0.0f, top = 0.0f, right = 1.0f, bottom = 1.0f;
};
