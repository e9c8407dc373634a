// Objects that draw after everything else in the frame: they queue themselves in their level's
// deferred list during their Render, and the engine draws and empties that list at the end of the pass.
#pragma once

class CEngine;
struct IDirect3DDevice8;

class CDeferredRenderable {
public:
    virtual ~CDeferredRenderable() = default;
    virtual int RenderDeferred(IDirect3DDevice8* device, CEngine* engine) { return 0; }
};
