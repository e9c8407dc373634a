// The levels (and faces) of one texture, shared by the 2D and cube textures: the GL texture and a
// copy in memory per level for locks. A lock fills its copy (reading GL back only when the level
// was drawn into), an unlock marks it for upload, and the upload happens on the GL thread before
// the texture is bound or drawn into: a streaming thread may lock a managed texture while the
// main thread draws.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gfx/vyxD3D8.h"
#include "platform/gfx/vyxGLFunctions.h"
#include "platform/gfx/vyxTextureFormat.h"

namespace vyxPlatform::gfx {

class CGLDevice;
class CGLSurface;

class CGLTextureStorage {
public:
    struct Shape {
        GLenum target = GL_TEXTURE_2D;   // GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP
        UINT width = 0;
        UINT height = 0;
        UINT levels = 0;                 // 0: the full chain
        DWORD usage = 0;
        D3DFORMAT format = D3DFMT_UNKNOWN;
        D3DPOOL pool = D3DPOOL_DEFAULT;
    };

    // The storage of a texture of the GL backend; null for any other texture.
    static CGLTextureStorage* Of(IDirect3DBaseTexture8* texture);
    // Refuses (INVALIDCALL, one log line naming `caller`) what Direct3D refuses to create; fills in
    // the full chain's levels for 0.
    static HRESULT Check(const char* caller, CGLDevice* device, Shape& shape);
    // The bytes all textures of the video-memory pools hold now.
    static std::uint64_t VideoMemoryInUse() { return s_videoMemory; }
    // System-memory levels into a default-pool texture of the same kind, format and level sizes.
    static HRESULT UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* destination);

    // `container` is the texture whose reference count the level surfaces share.
    CGLTextureStorage(CGLDevice* device, IDirect3DBaseTexture8* container, const Shape& shape);
    ~CGLTextureStorage();
    CGLTextureStorage(const CGLTextureStorage&) = delete;
    CGLTextureStorage& operator=(const CGLTextureStorage&) = delete;

    // Makes the GL texture (none for the system-memory pool).
    HRESULT Allocate();

    CGLDevice* Device() const { return m_device; }
    // The device with a reference for the caller (IDirect3DResource8::GetDevice).
    HRESULT GetDevice(IDirect3DDevice8** device) const;
    UINT Levels() const { return m_shape.levels; }
    UINT Faces() const { return m_shape.target == GL_TEXTURE_CUBE_MAP ? 6u : 1u; }
    D3DFORMAT Format() const { return m_shape.format; }
    D3DPOOL Pool() const { return m_shape.pool; }
    DWORD Usage() const { return m_shape.usage; }
    const CTextureFormat& Layout() const { return *m_layout; }
    UINT Width(UINT level) const { return CTextureFormat::MipSize(m_shape.width, level); }
    UINT Height(UINT level) const { return CTextureFormat::MipSize(m_shape.height, level); }
    // GL_TEXTURE_2D, or the GL target of a cube face.
    GLenum FaceTarget(UINT face) const;
    // INVALIDCALL (logged) for a level or face the texture does not have.
    HRESULT LevelDesc(UINT face, UINT level, D3DSURFACE_DESC* desc) const;

    HRESULT Lock(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT Unlock(UINT face, UINT level);
    // Takes a whole level's pixels (rows as a lock hands them out) as the level's new content, as a
    // write through a lock would leave them, without copying; false (nothing taken) when the size
    // is not the level's or the level is locked.
    bool Adopt(UINT face, UINT level, std::vector<std::uint8_t>&& pixels);
    // The surface of a level, with a reference for the caller.
    HRESULT Surface(UINT face, UINT level, IDirect3DSurface8** surface);

    // For binding: uploads what locks wrote first.
    GLuint BindableName() {
        if (m_pending.load(std::memory_order_acquire)) Upload();
        return m_name;
    }
    GLuint Name() const { return m_name; }
    // Before a level is drawn into: uploads what locks wrote, and from then on GL holds the newer
    // pixels of that level.
    void PrepareRenderTarget(UINT face, UINT level);

private:
    struct Level {
        std::vector<std::uint8_t> pixels;   // the copy in memory
        bool copyValid = false;             // pixels hold the level as it is
        bool drawnInto = false;             // GL may hold newer pixels than the copy
        bool dirty = false;                 // pixels are newer than GL
        bool locked = false;
        bool stored = false;                // GL has storage for the level
        DWORD lockFlags = 0;
        RECT lockArea;                      // of the lock in progress
        RECT dirtyArea;                     // what GL lacks of the copy, while dirty
    };

    Level& At(UINT face, UINT level) { return m_levels[face * m_shape.levels + level]; }
    // `replace`: the caller writes the whole rectangle, so the level's content is not needed.
    HRESULT LockLevel(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags, bool replace);
    bool ValidLevel(const char* caller, UINT face, UINT level) const;
    void Upload();
    void UploadLevel(UINT face, UINT level, Level& data);
    // GL storage for a level, with its first pixels (null: none yet).
    void StoreLevel(UINT face, UINT level, Level& data, const void* pixels);
    bool ReadBack(UINT face, UINT level, Level& data);
    bool KeepsCopy() const;
    std::uint64_t Bytes() const;

    static std::atomic<std::uint64_t> s_videoMemory;

    CGLDevice* m_device;
    IDirect3DBaseTexture8* m_container;
    Shape m_shape;
    const CTextureFormat* m_layout;
    GLuint m_name = 0;
    std::mutex m_mutex;                     // guards m_levels between a locking thread and the GL thread
    std::vector<Level> m_levels;            // face-major
    std::atomic<bool> m_pending{false};     // levels to upload, or levels without GL storage yet
    std::vector<std::unique_ptr<CGLSurface>> m_surfaces;   // made on first request
};

}  // namespace vyxPlatform::gfx
