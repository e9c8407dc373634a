// A vertex shader made on a device from assembly text (a file through the virtual file system,
// or text in memory); deleting the holder deletes the shader from its device.
#pragma once

#include "platform/gfx/vyxD3D8.h"

class CVertexShader {
public:
    CVertexShader() = default;
    CVertexShader(const CVertexShader&) = delete;
    CVertexShader& operator=(const CVertexShader&) = delete;
    virtual ~CVertexShader();

    // `path` read whole ("rb"; a missing file is empty text), else `source`; false when either the
    // assembly or the device refuses it.
    bool Create(IDirect3DDevice8* device, const char* path, const DWORD* declaration, const char* source);
    DWORD GetHandle() const { return m_handle; }

private:
    void Delete();

    DWORD m_handle = 0;
    IDirect3DDevice8* m_device = nullptr;
};
