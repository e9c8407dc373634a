// A window of the window layer for tests that make a device, and the windowed present parameters
// the engine's tests create devices with.
#pragma once

#include <vector>

#include "platform/gfx/vyxD3D8.h"

// Registers the class `name` (once) and opens a window of that size.
HWND CreateTestWindow(const char* name, int width, int height);
// A8R8G8B8, one back buffer, discard swap, windowed on `window`.
D3DPRESENT_PARAMETERS WindowedParams(HWND window, UINT width, UINT height);
// The back buffer's pixel (x, y from the top) as A8R8G8B8; 0 when it cannot be read.
DWORD BackBufferPixel(IDirect3DDevice8* device, int x, int y);
// Every pixel of the back buffer as A8R8G8B8, rows from the top, and its width; empty when it
// cannot be read.
std::vector<DWORD> BackBufferPixels(IDirect3DDevice8* device, UINT* width = nullptr);
// Linear table fog from `start` to `end`, as a level sets it (the sorted triangles' pass turns fog on
// for its alpha-blended kinds: without a level's range they would show fogged through).
void SetLinearFog(IDirect3DDevice8* device, float start, float end);
