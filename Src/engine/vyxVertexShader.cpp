/*
 * Holds one device vertex-shader handle. Create deletes any earlier shader, assembles the text
 * through CShaderSource and creates the shader from the resulting code.
 */
#include "engine/vyxVertexShader.h"

#include "engine/vyxShaderSource.h"

CVertexShader::~CVertexShader() {
    Delete();
}

void CVertexShader::Delete() {
    if (m_device && m_handle) m_device->DeleteVertexShader(m_handle);
    m_handle = 0;
}

bool CVertexShader::Create(IDirect3DDevice8* device, const char* path, const DWORD* declaration, const char* source) {
    if (!device) return false;
    // Delete runs before m_device is replaced, so an earlier shader is removed from the device
    // that made it.
    Delete();
    m_device = device;
    ID3DXBuffer* code = CShaderSource::Assemble(path, source);
    if (!code) return false;
    DWORD handle = 0;
    const HRESULT hr = device->CreateVertexShader(declaration, static_cast<const DWORD*>(code->GetBufferPointer()),
                                                  &handle, 0, code->GetBufferSize());
    // The code buffer is released on both outcomes; after a failure m_handle stays 0.
    code->Release();
    if (FAILED(hr)) return false;
    m_handle = handle;
    return true;
}
