/*
 * Saves a photograph of the back buffer for scripts. The Screenshot script function takes a name
 * and a half-size switch, and passes the engine viewport's width and height to TakeScreenshot.
 * TakeScreenshot copies the back buffer into a lockable surface, locks it and hands the pixels to
 * WritePhotograph. WritePhotograph turns them into a bottom-up RGB image and saves it, then
 * shrinks that same image to a grey thumbnail and saves that too.
 */
#include "script/vyxPhotoFunctions.h"

#include "content/textures/vyxImage.h"
#include "engine/vyxScene.h"
#include "platform/system/vyxSystem.h"
#include "script/host/vyxScriptArgs.h"
#include "script/vyxScriptFunctions.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace vyxLib {

namespace {

// The surface's A8R8G8B8 rows, top-down, into an image of red, green, blue rows bottom-up.
bool FillImage(CImage& image, const D3DLOCKED_RECT& locked, int width, int height) {
    if (!image.Create(width, height, 3)) return false;
    for (int row = 0; row < height; ++row) {
        // Source rows are stepped by Pitch, which may be larger than width * 4, and read from the
        // bottom up, so image row 0 is the screen's last row. The bytes come in blue, green, red,
        // alpha order, hence the channel swap.
        const auto* from = static_cast<const std::uint8_t*>(locked.pBits) +
                           static_cast<std::ptrdiff_t>(height - 1 - row) * locked.Pitch;
        std::uint8_t* to = image.GetPixels() + static_cast<std::ptrdiff_t>(row) * width * 3;
        for (int x = 0; x < width; ++x, from += 4, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
    return true;
}

void MakeGrey(CImage& image) {
    std::uint8_t* p = image.GetPixels();
    const std::size_t count = static_cast<std::size_t>(image.GetWidth()) * image.GetHeight();
    // The mean of the three channels is at most 765 / 3 = 255, so it always fits a byte.
    for (std::size_t i = 0; i < count; ++i, p += 3) p[0] = p[1] = p[2] = static_cast<std::uint8_t>((p[0] + p[1] + p[2]) / 3);
}

// The file is written, then the texture of that name is read afresh at its next use.
bool SavePhoto(CImage& image, const std::string& name) {
    if (!image.SaveJPEG(("textures\\" + name + ".jpg").c_str(), kPhotoQuality)) return false;
    if (CEngine* engine = GetEngine()) engine->UnuseTexture(name);
    return true;
}

void WritePhotograph(const D3DLOCKED_RECT& locked, const std::string& name, int width, int height, bool half) {
    CImage image;
    if (!FillImage(image, locked, width, height)) return;
    // Made by path, so that the current directory stays where it is.
    for (const char* folder : {"textures", "textures\\photos", "textures\\photos\\hd"})
        vyxPlatform::CreateDirectory(folder);
    // The half-size image is the one that is saved and then shrunk for the thumbnail.
    if (half) image.Resize(width / 2, height / 2);
    if (!SavePhoto(image, name)) return;
    // A thumbnail is made only when the full photo was saved.
    if (!image.Resize(kThumbWidth, kThumbHeight)) return;
    MakeGrey(image);
    SavePhoto(image, name + "_thumb");
}

int VYX_Screenshot(lua_State* L) {
    const std::string name = luaL_optstring(L, 1, "");
    const bool half = luaL_optnumber(L, 2, 0) > 0;
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    const D3DVIEWPORT8& viewport = engine->GetViewport();
    TakeScreenshot(engine->GetDevice(), name, static_cast<int>(viewport.Width), static_cast<int>(viewport.Height), half);
    return 0;
}

}  // namespace

void TakeScreenshot(IDirect3DDevice8* device, const std::string& name, int width, int height, bool half) {
    // Nothing is read for a missing device or a zero or negative size.
    if (!device || width <= 0 || height <= 0) return;
    IDirect3DSurface8* backBuffer = nullptr;
    if (FAILED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) return;
    IDirect3DSurface8* surface = nullptr;
    if (SUCCEEDED(device->CreateImageSurface(static_cast<UINT>(width), static_cast<UINT>(height), D3DFMT_A8R8G8B8,
                                             &surface))) {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(device->CopyRects(backBuffer, nullptr, 0, surface, nullptr)) &&
            SUCCEEDED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            WritePhotograph(locked, name, width, height, half);
            surface->UnlockRect();
        }
        surface->Release();
    }
    // The surface is unlocked before it is released, and the back buffer, once obtained, is
    // released on every path.
    backBuffer->Release();
}

const std::vector<ScriptFunction>& PhotoScriptFunctions() {
    static const std::vector<ScriptFunction> functions = {{"Screenshot", VYX_Screenshot}};
    return functions;
}

}  // namespace vyxLib
