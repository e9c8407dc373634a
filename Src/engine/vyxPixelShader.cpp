/*
 * Holds a pixel shader made on a Direct3D 8 device from assembly text: Create assembles the source
 * and makes the shader, and Delete, which the destructor also calls, deletes it from the device
 * that made it.
 */
#include "engine/vyxPixelShader.h"

#include "engine/vyxShaderSource.h"

CPixelShader::~CPixelShader() {
    Delete();
}

void CPixelShader::Delete() {
    if (m_device && m_handle) m_device->DeletePixelShader(m_handle);
    m_handle = 0;
}

bool CPixelShader::Create(IDirect3DDevice8* device, const char* path, const char* source) {
    if (!device) return false;
    Delete();
    m_device = device;
    ID3DXBuffer* code = CShaderSource::Assemble(path, source);
    if (!code) return false;
    DWORD handle = 0;
    const HRESULT hr = device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &handle,
                                                 code->GetBufferSize());
    code->Release();
    if (FAILED(hr)) return false;
    m_handle = handle;
    return true;
}
