// Image files through the texture loader of the graphics layer (DDS, PNG, JPG, BMP, TGA), on a
// recording device: as the file is, with every mip level; at a size and format of the caller's, with
// a colour key; as a cube map.
#include <cstdint>

#include "FuzzInput.h"
#include "platform/gfx/vyxD3DX8.h"
#include "platform/gfx/vyxRecordingDevice.h"

namespace {

IDirect3DDevice8* Device() {
    static IDirect3DDevice8* device = [] {
        fuzzsupport::Quiet();
        IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
        if (!d3d) std::abort();
        D3DDEVICE_CREATION_PARAMETERS creation{};
        creation.DeviceType = D3DDEVTYPE_HAL;
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 64;
        pp.BackBufferHeight = 64;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.Windowed = TRUE;
        return new vyxPlatform::gfx::CRecordingDevice(d3d, creation, pp);
    }();
    return device;
}

template <typename Texture>
void Release(Texture* texture) {
    if (texture) texture->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IDirect3DDevice8* device = Device();
    const UINT bytes = static_cast<UINT>(size);
    D3DXIMAGE_INFO info;
    if (FAILED(D3DXGetImageInfoFromFileInMemory(data, bytes, &info))) return 0;
    IDirect3DTexture8* texture = nullptr;
    D3DXCreateTextureFromFileInMemoryEx(device, data, bytes, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                        D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr,
                                        &texture);
    Release(texture);
    texture = nullptr;
    D3DXCreateTextureFromFileInMemoryEx(device, data, bytes, 13, 7, 3, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED,
                                        D3DX_FILTER_LINEAR, D3DX_FILTER_POINT, 0xFF000000, nullptr, nullptr, &texture);
    Release(texture);
    IDirect3DCubeTexture8* cube = nullptr;
    D3DXCreateCubeTextureFromFileInMemoryEx(device, data, bytes, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                            D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &cube);
    Release(cube);
    return 0;
}
