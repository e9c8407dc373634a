// CTexture: the engine's texture by name. It keeps what it needs to build its Direct3D objects
// (for a file texture, the whole file's bytes), builds them at its first bind, drops them before a
// device reset and builds them again at the next bind without touching the disk.
#pragma once

#include <string>

#include "engine/vyxRefCounted.h"
#include "files/vyxEntryBytes.h"
#include "platform/gfx/vyxD3D8.h"
#include "platform/gfx/vyxD3DX8.h"

class CEngine;
class CMaterial;

// Counted: the engine's registry holds one reference per name, and whatever keeps a texture past
// the current call holds a CTextureRef (see CEngine's texture registry).
class CTexture : public CRefCounted {
public:
    // A file texture: the file is searched and read at once; IsEmpty tells whether it was found.
    CTexture(const std::string& folder, const std::string& name, UINT levels, D3DFORMAT format);
    // A dynamic A8R8G8B8 texture of the given size, filled by video playback.
    CTexture(const std::string& name, UINT width, UINT height);
    // A named base for kinds that bind their own way; binding it leaves the stage as it is.
    explicit CTexture(const std::string& name);
    // Wraps a texture its owner made; the wrapper holds a reference of its own.
    explicit CTexture(IDirect3DTexture8* texture);
    ~CTexture() override;
    CTexture(const CTexture&) = delete;
    CTexture& operator=(const CTexture&) = delete;

    virtual bool Bind(IDirect3DDevice8* device, DWORD stage);

    bool Load();
    bool IsEmpty() const { return m_data.empty(); }
    bool Create(IDirect3DDevice8* device);
    bool CreateFromData(CEngine* engine, IDirect3DDevice8* device, UINT levels, D3DFORMAT format, D3DPOOL pool);
    bool OnEvict();
    // The file of that name was rewritten: every file texture of the name alive, registered or only
    // held, reads it again at its next bind (keeping the old picture when it is gone).
    static void RereadNamed(const std::string& name);
    // Every texture alive, registered or not, drops its device objects (before a device reset).
    static void EvictAll();
    // Draws a due render-to-texture target through its material's Lua function; always 0. The
    // caller holds a reference: the function may unuse the texture.
    int UpdateRenderTarget(IDirect3DDevice8* device, CEngine* engine);
    bool IsRenderTarget() const { return m_renderTarget; }
    IDirect3DTexture8* GetD3DTexture() const { return m_texture; }
    IDirect3DCubeTexture8* GetCubeTexture() const { return m_cubeTexture; }
    const std::string& GetName() const { return m_name; }
    const D3DXIMAGE_INFO& GetImageInfo() const { return m_imageInfo; }
    const D3DSURFACE_DESC& GetLevelDesc() const { return m_levelDesc; }

protected:
    bool BindNone(IDirect3DDevice8* device, DWORD stage);
    bool BindCreate(IDirect3DDevice8* device, DWORD stage);
    bool BindCube(IDirect3DDevice8* device, DWORD stage);
    bool BindPlain(IDirect3DDevice8* device, DWORD stage);
    // After a failed creation: the stage is cleared rather than left with another texture, and the
    // bind reports the failure until the next eviction lets it try again.
    bool BindFailed(IDirect3DDevice8* device, DWORD stage);

private:
    using BindStep = bool (CTexture::*)(IDirect3DDevice8*, DWORD);

    bool SetStageTexture(IDirect3DDevice8* device, DWORD stage, IDirect3DBaseTexture8* texture);
    // The loose file, else the archives' file; false, nothing kept, unless the whole file was read.
    bool ReadFile(const std::string& path);
    // The file again, when the registry asked for it; the bytes kept when it cannot be read.
    void RereadIfAsked();
    // A render-to-texture target's objects, sized by its material; false leaves none.
    bool CreateRenderTarget(IDirect3DDevice8* device, const CMaterial& material);
    // The first bind of a target in a frame counts its countdown down and queues it when due.
    void CountDownRenderTarget(CEngine* engine);

    BindStep m_bind = &CTexture::BindCreate;
    std::string m_folder;
    std::string m_name;
    D3DFORMAT m_format = D3DFMT_UNKNOWN;
    vyxLib::EntryBytes m_data;   // the whole file, kept for rebuilding after a reset
    bool m_reread = false;
    bool m_dynamic = false;
    UINT m_width = 0;
    UINT m_height = 0;
    IDirect3DTexture8* m_texture = nullptr;
    IDirect3DCubeTexture8* m_cubeTexture = nullptr;
    D3DXIMAGE_INFO m_imageInfo{};
    D3DSURFACE_DESC m_levelDesc{};
    UINT m_levels = 1;

    bool m_renderTarget = false;
    std::string m_renderFunction;
    int m_renderWidth = 0;
    int m_renderHeight = 0;
    float m_renderInterval = 0.0f;
    int m_frameStamp = -1;
    float m_countdown = 0.0f;
    ID3DXRenderToSurface* m_rts = nullptr;
};

using CTextureRef = CRef<CTexture>;
