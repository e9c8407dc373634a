// What the screen layer asks of a window of its window list. Nothing in the engine makes windows
// yet; the list and its look-ups are kept so that scripts asking for one get a clean "none".
#pragma once

#include <string>

#include "platform/gfx/vyxD3D8.h"

class CEngine;

class CScreenWindow {
public:
    virtual ~CScreenWindow() = default;
    virtual bool AnswersTo(const std::string& id) const = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetVisible(bool visible) = 0;
    // Background windows are drawn before the others.
    virtual bool IsBackground() const = 0;
    virtual void Render(IDirect3DDevice8* device, CEngine* engine) = 0;
    // The engine is going away.
    virtual void OnDelete(CEngine* engine) = 0;
};
