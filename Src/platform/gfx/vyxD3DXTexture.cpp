// The D3DX texture functions: requirement checks, creation, files in memory, mip filtering.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/vyxD3DX8.h"
#include "platform/gfx/vyxDecodedImage.h"
#include "platform/gfx/vyxGLBaseTexture.h"
#include "platform/gfx/vyxGLTextureStorage.h"
#include "platform/gfx/vyxGfxLog.h"
#include "platform/gfx/vyxImageDecoder.h"
#include "platform/gfx/vyxPixelFormat.h"
#include "platform/gfx/vyxSurfaceTransfer.h"
#include "platform/gfx/vyxTextureFormat.h"

using vyxPlatform::gfx::CDecodedImage;
using vyxPlatform::gfx::CGLBaseTexture;
using vyxPlatform::gfx::CGLTextureStorage;
using vyxPlatform::gfx::CImageDecoder;
using vyxPlatform::gfx::CPixelFormat;
using vyxPlatform::gfx::CSurfaceTransfer;
using vyxPlatform::gfx::CTextureFormat;
using vyxPlatform::gfx::GfxLog;

namespace {

// Returns the smallest power of two at or above size, capped at 2^31: 0 and 1 give 1, and 300
// gives 512.
UINT NextPowerOfTwo(UINT size) {
    UINT pow2 = 1;
    while (pow2 < size && pow2 < 0x80000000u) pow2 <<= 1;
    return pow2;
}

// Both 0 and D3DX_DEFAULT leave the choice to the code.
bool IsDefault(UINT value) {
    return value == 0 || value == D3DX_DEFAULT;
}

// Formats to try, in order, when the device refuses one: the nearest in channels first.
std::vector<D3DFORMAT> Candidates(D3DFORMAT wanted) {
    // The wanted format comes first, except R8G8B8, which is tried as X8R8G8B8. V8U8 has no
    // fallback, and unlisted formats fall back to 32-bit and then 16-bit formats.
    switch (wanted) {
    case D3DFMT_A8R8G8B8: return {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5};
    case D3DFMT_X8R8G8B8: return {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5};
    case D3DFMT_R8G8B8: return {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5};
    case D3DFMT_R5G6B5: return {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};
    case D3DFMT_X1R5G5B5: return {D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};
    case D3DFMT_A1R5G5B5: return {D3DFMT_A1R5G5B5, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4};
    case D3DFMT_A4R4G4B4: return {D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5};
    case D3DFMT_L8: return {D3DFMT_L8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A8R8G8B8};
    case D3DFMT_A8: return {D3DFMT_A8, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4};
    case D3DFMT_A8L8: return {D3DFMT_A8L8, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4};
    case D3DFMT_V8U8: return {D3DFMT_V8U8};
    case D3DFMT_DXT1: return {D3DFMT_DXT1, D3DFMT_A1R5G5B5, D3DFMT_A8R8G8B8};
    case D3DFMT_DXT3:
    case D3DFMT_DXT5: return {wanted, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4};
    default: return {wanted, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
    }
}

// Asks the adapter about each candidate for this usage and resource type, using the device's
// creation parameters and current display mode, and takes the first one accepted. UNKNOWN means
// A8R8G8B8. If no candidate fits or a query fails, it returns not-available and leaves *format
// unchanged; the IDirect3D8 reference is always released.
HRESULT PickFormat(IDirect3DDevice8* device, D3DRESOURCETYPE type, DWORD usage, D3DFORMAT* format) {
    IDirect3D8* d3d = nullptr;
    if (FAILED(device->GetDirect3D(&d3d)) || !d3d) return D3DERR_INVALIDCALL;
    D3DDEVICE_CREATION_PARAMETERS creation;
    D3DDISPLAYMODE mode;
    HRESULT result = D3DERR_NOTAVAILABLE;
    if (SUCCEEDED(device->GetCreationParameters(&creation)) && SUCCEEDED(device->GetDisplayMode(&mode))) {
        const D3DFORMAT wanted = *format == D3DFMT_UNKNOWN ? D3DFMT_A8R8G8B8 : *format;
        for (D3DFORMAT candidate : Candidates(wanted)) {
            if (SUCCEEDED(d3d->CheckDeviceFormat(creation.AdapterOrdinal, creation.DeviceType, mode.Format, usage,
                                                 type, candidate))) {
                *format = candidate;
                result = D3D_OK;
                break;
            }
        }
    }
    d3d->Release();
    return result;
}

// The shared rules of 2D and cube textures: sizes as the capabilities allow, levels, format.
HRESULT CheckRequirements(IDirect3DDevice8* device, D3DRESOURCETYPE type, UINT* width, UINT* height, UINT* levels,
                          DWORD usage, D3DFORMAT* format) {
    if (!device) return D3DERR_INVALIDCALL;
    D3DCAPS8 caps;
    if (FAILED(device->GetDeviceCaps(&caps))) return D3DERR_INVALIDCALL;
    const bool cube = type == D3DRTYPE_CUBETEXTURE;
    // A missing or default side becomes 256, and when only one pointer is given the other side
    // copies it.
    UINT w = width && !IsDefault(*width) ? *width : 256;
    UINT h = height && !IsDefault(*height) ? *height : 256;
    if (!width && height) w = h;
    if (!height && width) h = w;
    if (cube) w = h = std::max(w, h);
    const DWORD pow2 = cube ? D3DPTEXTURECAPS_CUBEMAP_POW2 : D3DPTEXTURECAPS_POW2;
    // Sides are rounded only when the device requires powers of two without conditional support:
    // 300x200 becomes 512x256.
    if ((caps.TextureCaps & pow2) && !(caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL)) {
        w = NextPowerOfTwo(w);
        h = NextPowerOfTwo(h);
    }
    // A zero maximum is taken as no limit.
    if (caps.MaxTextureWidth) w = std::min(w, static_cast<UINT>(caps.MaxTextureWidth));
    if (caps.MaxTextureHeight) h = std::min(h, static_cast<UINT>(caps.MaxTextureHeight));
    // Square-only devices get the larger side; cube sizes are already square.
    if ((caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) && !cube) w = h = std::max(w, h);

    D3DFORMAT chosen = format ? *format : D3DFMT_A8R8G8B8;
    const HRESULT picked = PickFormat(device, type, usage, &chosen);
    if (FAILED(picked)) {
        GfxLog("D3DXCheckTextureRequirements: no texture format of the device fits format " +
               std::to_string(format ? *format : D3DFMT_A8R8G8B8));
        return picked;
    }
    // Compressed levels stay whole blocks.
    if (CPixelFormat::IsCompressed(chosen)) {
        // Compressed formats round up to multiples of 4: 30x17 becomes 32x20.
        w = (w + 3) & ~3u;
        h = (h + 3) & ~3u;
    }

    const DWORD mipCaps = cube ? D3DPTEXTURECAPS_MIPCUBEMAP : D3DPTEXTURECAPS_MIPMAP;
    const UINT full = CTextureFormat::FullChain(w, h);
    // By default the full chain for w and h is used, and a request is capped at it; devices
    // without mip support get a single level.
    UINT count = levels && !IsDefault(*levels) ? std::min(*levels, full) : full;
    if (!(caps.TextureCaps & mipCaps)) count = 1;

    // Outputs are written only after every check passes, so a failure leaves the caller's values
    // as they were.
    if (width) *width = w;
    if (height) *height = h;
    if (levels) *levels = count;
    if (format) *format = chosen;
    return D3D_OK;
}

// The row pitch is computed from the format and level width, so each level's rows are taken as
// tightly packed.
CSurfaceTransfer::Source SourceOf(const CDecodedImage& image, UINT face, UINT level) {
    CSurfaceTransfer::Source source;
    source.bits = image.Image(face, level).data();
    source.format = image.format;
    source.width = CTextureFormat::MipSize(image.width, level);
    source.height = CTextureFormat::MipSize(image.height, level);
    source.pitch = CPixelFormat::RowPitch(image.format, source.width);
    return source;
}

// Writes one face of a decoded file into levels of a texture (reached through `levelSurface`):
// rows as they are where the file has the level in the texture's format (handed over without a
// copy when the texture is the GL backend's, `storage`), else through B,G,R,A, each level
// filtered from the one above.
template <typename LevelSurface>
HRESULT FillFace(CDecodedImage& image, UINT face, UINT levels, D3DFORMAT format, DWORD filter, DWORD mipFilter,
                 D3DCOLOR colorKey, CGLTextureStorage* storage, LevelSurface levelSurface) {
    std::vector<std::uint8_t> above;   // B,G,R,A of the level above (or of the file's top level)
    UINT aboveWidth = 0, aboveHeight = 0;
    for (UINT level = 0; level < levels; ++level) {
        IDirect3DSurface8* surface = nullptr;
        HRESULT result = levelSurface(level, &surface);
        if (FAILED(result)) return result;
        D3DSURFACE_DESC desc;
        surface->GetDesc(&desc);
        // A file level is used as it stands only when its size matches the texture level exactly,
        // its format matches, and no color key must change pixels.
        const bool fileHasLevel = level < image.levels && CTextureFormat::MipSize(image.width, level) == desc.Width &&
                                  CTextureFormat::MipSize(image.height, level) == desc.Height;
        if (fileHasLevel && image.format == format && colorKey == 0) {
            std::vector<std::uint8_t>& pixels = image.images[face * image.levels + level];
            // Adopt moves the level's pixels into GL storage, leaving the image without them; with
            // no storage, or when Adopt declines, the rows are copied through Load unfiltered.
            if (!storage || !storage->Adopt(face, level, std::move(pixels))) {
                const CSurfaceTransfer::Source source = SourceOf(image, face, level);
                result = CSurfaceTransfer::Load(surface, nullptr, source, nullptr, D3DX_FILTER_NONE, 0);
            }
            // Clearing above makes the next converted level read back from the texture.
            above.clear();
        } else {
            // The source for this level is, in order, the converted level above, the file's top
            // level turned into B,G,R,A with the color key applied, or the texture's previous
            // level read back.
            bool read = !above.empty();
            if (!read && level == 0) {
                const CSurfaceTransfer::Source top = SourceOf(image, face, 0);
                const RECT whole{0, 0, static_cast<LONG>(top.width), static_cast<LONG>(top.height)};
                read = CSurfaceTransfer::ToBgra(top, whole, above);
                CSurfaceTransfer::ApplyColorKey(above, colorKey);
                aboveWidth = top.width, aboveHeight = top.height;
            } else if (!read) {
                // The level above was copied from the file: filter from what it holds.
                IDirect3DSurface8* copied = nullptr;
                if (SUCCEEDED(levelSurface(level - 1, &copied))) {
                    read = CSurfaceTransfer::ReadBgra(copied, above, &aboveWidth, &aboveHeight);
                    copied->Release();
                }
            }
            if (!read) {
                surface->Release();
                GfxLog("D3DXCreateTextureFromFileInMemoryEx: no conversion from format " +
                       std::to_string(image.format) + " to " + std::to_string(format));
                return D3DERR_NOTAVAILABLE;
            }
            // Level 0 uses filter and every lower level uses mipFilter. A 256x256 file in a
            // 128x128 texture filters 256 to 128, then 128 to 64 from the result.
            std::vector<std::uint8_t> scaled(static_cast<std::size_t>(desc.Width) * desc.Height * 4);
            CSurfaceTransfer::Resample(level == 0 ? filter : mipFilter, above.data(), aboveWidth, aboveHeight,
                                       scaled.data(), desc.Width, desc.Height);
            result = CSurfaceTransfer::WriteBgra(surface, scaled.data());
            // The swap keeps this level's pixels as the source for the next one.
            above.swap(scaled);
            aboveWidth = desc.Width, aboveHeight = desc.Height;
        }
        surface->Release();
        // The result of the load or the write is checked only after the surface is released.
        if (FAILED(result)) return result;
    }
    return D3D_OK;
}

// Size, levels and format of a texture made from `image`, with the caller's wishes.
HRESULT ChooseShape(IDirect3DDevice8* device, const CDecodedImage& image, D3DRESOURCETYPE type, UINT* width,
                    UINT* height, UINT* levels, DWORD usage, D3DFORMAT* format) {
    // Default sizes and format come from the decoded file.
    if (IsDefault(*width)) *width = image.width;
    if (IsDefault(*height)) *height = image.height;
    if (*format == D3DFMT_UNKNOWN || *format == static_cast<D3DFORMAT>(D3DX_DEFAULT)) *format = image.format;
    UINT w = *width, h = *height, l = *levels;
    D3DFORMAT f = *format;
    HRESULT result = CheckRequirements(device, type, &w, &h, &l, usage, &f);
    if (FAILED(result)) return result;
    // A compressed texture takes the file's own blocks at its own size; the levels below those the
    // file holds are filtered and compressed here.
    if (CPixelFormat::IsCompressed(f) && (f != image.format || w != image.width || h != image.height)) {
        // Recomputes from the caller's values with 32-bit ARGB or XRGB, picked by the file's
        // alpha. For example, a 30x30 compressed file rounded to 32x32 no longer matches, so it
        // goes uncompressed.
        w = *width, h = *height, l = *levels;
        f = CPixelFormat::HasAlpha(image.format) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        result = CheckRequirements(device, type, &w, &h, &l, usage, &f);
        if (FAILED(result)) return result;
    }
    *width = w, *height = h, *levels = l, *format = f;
    return D3D_OK;
}

HRESULT DecodeFile(const char* caller, const void* data, UINT size, CDecodedImage* image) {
    // Empty input is refused with a log line tagged by the caller's name.
    if (!data || size == 0) {
        GfxLog(std::string(caller) + ": no data");
        return D3DERR_INVALIDCALL;
    }
    return CImageDecoder::Decode(data, size, image);
}

// Sends what the loader wrote to GL now, so that a default-pool texture keeps no copy in memory.
void UploadNow(IDirect3DBaseTexture8* texture) {
    // BindableName is called for its upload; textures that From does not map to the GL backend are
    // skipped.
    if (CGLBaseTexture* gl = CGLBaseTexture::From(texture)) gl->BindableName();
}

}  // namespace

HRESULT D3DXCheckTextureRequirements(IDirect3DDevice8* device, UINT* width, UINT* height, UINT* levels, DWORD usage,
                                     D3DFORMAT* format, D3DPOOL) {
    // The pool is ignored.
    return CheckRequirements(device, D3DRTYPE_TEXTURE, width, height, levels, usage, format);
}

HRESULT D3DXCreateTexture(IDirect3DDevice8* device, UINT width, UINT height, UINT levels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** texture) {
    if (!device || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // The texture is created with the adjusted size, levels and format, not the ones requested.
    const HRESULT checked = CheckRequirements(device, D3DRTYPE_TEXTURE, &width, &height, &levels, usage, &format);
    if (FAILED(checked)) return checked;
    return device->CreateTexture(width, height, levels, usage, format, pool, texture);
}

HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info) {
    if (!info) return D3DERR_INVALIDCALL;
    CDecodedImage image;
    // Decodes the whole file just to report its info.
    const HRESULT decoded = DecodeFile("D3DXGetImageInfoFromFileInMemory", data, size, &image);
    if (FAILED(decoded)) return decoded;
    *info = image.info;
    return D3D_OK;
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                            PALETTEENTRY*, IDirect3DTexture8** texture) {
    if (!device || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    CDecodedImage image;
    HRESULT result = DecodeFile("D3DXCreateTextureFromFileInMemoryEx", data, size, &image);
    if (FAILED(result)) return result;
    // The palettes are ignored; width, height, levels and format are resolved in place before
    // creation.
    result = ChooseShape(device, image, D3DRTYPE_TEXTURE, &width, &height, &mipLevels, usage, &format);
    if (FAILED(result)) return result;
    IDirect3DTexture8* created = nullptr;
    result = device->CreateTexture(width, height, mipLevels, usage, format, pool, &created);
    if (FAILED(result)) return result;
    // A cube file gives its first face.
    result = FillFace(image, 0, mipLevels, format, filter, mipFilter, colorKey, CGLTextureStorage::Of(created),
                      [created](UINT level, IDirect3DSurface8** surface) {
                          return created->GetSurfaceLevel(level, surface);
                      });
    // If filling fails, the half-filled texture is released and *texture stays null; info is
    // written only on success.
    if (FAILED(result)) {
        created->Release();
        return result;
    }
    UploadNow(created);
    if (info) *info = image.info;
    *texture = created;
    return D3D_OK;
}

HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice8* device, const void* data, UINT size,
                                          IDirect3DTexture8** texture) {
    // Uses the file's size and format, the managed pool, the default filters and no color key.
    return D3DXCreateTextureFromFileInMemoryEx(device, data, size, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                               D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                               nullptr, texture);
}

HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice8* device, const void* data, UINT size, UINT edge,
                                                UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                                PALETTEENTRY*, IDirect3DCubeTexture8** texture) {
    if (!device || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    CDecodedImage image;
    HRESULT result = DecodeFile("D3DXCreateCubeTextureFromFileInMemoryEx", data, size, &image);
    if (FAILED(result)) return result;
    if (!image.cube) {
        // Only cube files make cube textures: callers try this first and fall back to 2D.
        GfxLog("D3DXCreateCubeTextureFromFileInMemoryEx: the file holds no cube map");
        return D3DXERR_INVALIDDATA;
    }
    // The edge doubles as the height, so both sides are checked as one square size.
    UINT height = edge;
    result = ChooseShape(device, image, D3DRTYPE_CUBETEXTURE, &edge, &height, &mipLevels, usage, &format);
    if (FAILED(result)) return result;
    IDirect3DCubeTexture8* created = nullptr;
    result = device->CreateCubeTexture(edge, mipLevels, usage, format, pool, &created);
    if (FAILED(result)) return result;
    // Stops at the first face that fails.
    for (UINT face = 0; face < 6 && SUCCEEDED(result); ++face)
        result = FillFace(image, face, mipLevels, format, filter, mipFilter, colorKey, CGLTextureStorage::Of(created),
                          [created, face](UINT level, IDirect3DSurface8** surface) {
                              return created->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), level, surface);
                          });
    if (FAILED(result)) {
        created->Release();
        return result;
    }
    UploadNow(created);
    if (info) *info = image.info;
    *texture = created;
    return D3D_OK;
}

// Rebuilds every level below sourceLevel, face by face, each from the level just written above it.
// With 4 levels and sourceLevel 1, level 2 comes from 1 and level 3 from 2. The last level as
// source has nothing to do and succeeds.
HRESULT D3DXFilterTexture(IDirect3DBaseTexture8* texture, const PALETTEENTRY*, UINT sourceLevel, DWORD filter) {
    if (!texture) return D3DERR_INVALIDCALL;
    if (sourceLevel == D3DX_DEFAULT) sourceLevel = 0;
    const DWORD levels = texture->GetLevelCount();
    if (sourceLevel >= levels) {
        GfxLog("D3DXFilterTexture: the texture has no level " + std::to_string(sourceLevel));
        return D3DERR_INVALIDCALL;
    }
    const D3DRESOURCETYPE type = texture->GetType();
    if (type != D3DRTYPE_TEXTURE && type != D3DRTYPE_CUBETEXTURE) return D3DERR_INVALIDCALL;
    const UINT faces = type == D3DRTYPE_CUBETEXTURE ? 6 : 1;
    // Picks the surface getter by resource type, so one loop serves both 2D and cube textures.
    auto levelSurface = [texture, type](UINT face, UINT level, IDirect3DSurface8** surface) {
        if (type == D3DRTYPE_CUBETEXTURE)
            return static_cast<IDirect3DCubeTexture8*>(texture)->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face),
                                                                                    level, surface);
        return static_cast<IDirect3DTexture8*>(texture)->GetSurfaceLevel(level, surface);
    };
    for (UINT face = 0; face < faces; ++face) {
        for (UINT level = sourceLevel + 1; level < levels; ++level) {
            IDirect3DSurface8* above = nullptr;
            IDirect3DSurface8* below = nullptr;
            if (FAILED(levelSurface(face, level - 1, &above))) return D3DERR_INVALIDCALL;
            if (FAILED(levelSurface(face, level, &below))) {
                above->Release();
                return D3DERR_INVALIDCALL;
            }
            const HRESULT result = D3DXLoadSurfaceFromSurface(below, nullptr, nullptr, above, nullptr, nullptr,
                                                              filter == 0 ? D3DX_DEFAULT : filter, 0);
            below->Release();
            above->Release();
            if (FAILED(result)) return result;
        }
    }
    return D3D_OK;
}
