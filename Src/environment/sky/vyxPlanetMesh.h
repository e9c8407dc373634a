// The one sphere every planet is drawn with: positions, normals and texture coordinates in a strip.
#pragma once

#include "environment/sky/vyxStripMesh.h"

class CPlanetMesh {
public:
    static constexpr DWORD kFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

    CPlanetMesh() = default;
    virtual ~CPlanetMesh() = default;
    CPlanetMesh(const CPlanetMesh&) = delete;
    CPlanetMesh& operator=(const CPlanetMesh&) = delete;

    virtual void Release() { m_mesh.Release(); }
    // False, with nothing kept, when a buffer cannot be created or filled.
    virtual bool Create(IDirect3DDevice8* device);
    virtual int Draw(IDirect3DDevice8* device) { return m_mesh.Draw(device); }

    bool Exists() const { return m_mesh.Exists(); }
    const CStripMesh& GetMesh() const { return m_mesh; }

private:
    CStripMesh m_mesh;
};
