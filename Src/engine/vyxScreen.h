// The 2D screen layer: rectangles, text and object previews that scripts queue during a frame,
// drawn over the scene and emptied; the bitmap fonts; the fade; the "gui_Update" hook.
#pragma once

#include "engine/vyxEngineObject.h"

class CScreen : public CEngineObject {
public:
    CScreen() = default;

    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    bool Update(CEngine*) override { return true; }
    int Render(IDirect3DDevice8*, CEngine*) override { return 0; }
    bool OnDelete(CEngine*) override { return true; }
};
