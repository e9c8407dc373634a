// A pixel shader made on a device from assembly text; deleting the holder deletes the shader.
#pragma once

#include "platform/gfx/vyxD3D8.h"

class CPixelShader {
public:
    CPixelShader() = default;
    CPixelShader(const CPixelShader&) = delete;
    CPixelShader& operator=(const CPixelShader&) = delete;
    virtual ~CPixelShader();

    bool Create(IDirect3DDevice8* device, const char* path, const char* source);
    DWORD GetHandle() const { return m_handle; }

private:
    void Delete();

    DWORD m_handle = 0;
    IDirect3DDevice8* m_device = nullptr;
};
