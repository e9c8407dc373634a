/*
 * Keeps a texture's levels (and cube faces) as a memory copy per level for locks, plus a GL
 * texture for the default and managed pools. Lock fills the copy, reading it back from GL when the
 * level may have been drawn into. Unlock widens the level's dirty rectangle and sets m_pending.
 * Upload, reached through PrepareRenderTarget, then sends dirty levels to GL under m_mutex, and
 * levels get their GL storage with their first pixels. Check must run before construction because
 * it fills in the level count. UpdateTexture copies between two storages using the same locks.
 */
#include "platform/gfx/vyxGLTextureStorage.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "platform/gfx/vyxGLCubeTexture.h"
#include "platform/gfx/vyxGLDevice.h"
#include "platform/gfx/vyxGLSurface.h"
#include "platform/gfx/vyxGLTexture.h"
#include "platform/gfx/vyxGfxLog.h"

namespace vyxPlatform::gfx {

// The total bytes of all storages holding a GL name. Allocate adds to it and the destructor
// subtracts the same Bytes().
std::atomic<std::uint64_t> CGLTextureStorage::s_videoMemory{0};

namespace {

// Binds a texture for a transfer with byte-aligned rows and puts back what was bound before, so
// the device's own record of its bindings stays true.
class CTransferBinding {
public:
    CTransferBinding(const CGLFunctions& gl, GLenum target, GLuint name) : m_gl(gl), m_target(target) {
        // Saves the binding for the target's kind (cube or 2D) and both pixel alignments.
        // Alignment 1 makes GL assume no padding between rows in either direction.
        m_gl.glGetIntegerv(target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_BINDING_CUBE_MAP : GL_TEXTURE_BINDING_2D,
                           &m_previous);
        m_gl.glGetIntegerv(GL_UNPACK_ALIGNMENT, &m_unpack);
        m_gl.glGetIntegerv(GL_PACK_ALIGNMENT, &m_pack);
        m_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        m_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        m_gl.glBindTexture(target, name);
    }
    // Restores everything the constructor changed, on every return path of the scope that holds
    // the binding.
    ~CTransferBinding() {
        m_gl.glBindTexture(m_target, static_cast<GLuint>(m_previous));
        m_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, m_unpack);
        m_gl.glPixelStorei(GL_PACK_ALIGNMENT, m_pack);
    }
    CTransferBinding(const CTransferBinding&) = delete;
    CTransferBinding& operator=(const CTransferBinding&) = delete;

private:
    const CGLFunctions& m_gl;
    GLenum m_target;
    GLint m_previous = 0;
    GLint m_unpack = 4;
    GLint m_pack = 4;
};

}  // namespace

// Looks up by dynamic type, so anything that is not one of these two texture classes gives null.
CGLTextureStorage* CGLTextureStorage::Of(IDirect3DBaseTexture8* texture) {
    if (auto* plain = dynamic_cast<CGLTexture*>(texture)) return &plain->Storage();
    if (auto* cube = dynamic_cast<CGLCubeTexture*>(texture)) return &cube->Storage();
    return nullptr;
}

HRESULT CGLTextureStorage::Check(const char* caller, CGLDevice* device, Shape& shape) {
    // Each refusal logs the caller's name with the reason and returns D3DERR_INVALIDCALL.
    auto refuse = [caller](const std::string& why) {
        GfxLog(std::string(caller) + ": " + why);
        return D3DERR_INVALIDCALL;
    };
    const CTextureFormat* layout = CTextureFormat::Find(shape.format);
    if (!layout) return refuse("format " + std::to_string(shape.format) + " is not a texture format");
    D3DCAPS8 caps;
    // The device caps set the largest width and height allowed.
    device->GetDeviceCaps(&caps);
    if (shape.width == 0 || shape.height == 0 || shape.width > caps.MaxTextureWidth ||
        shape.height > caps.MaxTextureHeight)
        return refuse("size " + std::to_string(shape.width) + "x" + std::to_string(shape.height) +
                      " is not available");
    if (shape.pool != D3DPOOL_DEFAULT && shape.pool != D3DPOOL_MANAGED && shape.pool != D3DPOOL_SYSTEMMEM)
        return refuse("pool " + std::to_string(shape.pool) + " is not available");
    if (shape.usage & D3DUSAGE_DEPTHSTENCIL) return refuse("depth textures are not available");
    // Render-target textures must use the default pool and a format the layout marks renderable.
    if (shape.usage & D3DUSAGE_RENDERTARGET) {
        if (shape.pool != D3DPOOL_DEFAULT) return refuse("render target textures must be in the default pool");
        if (!layout->Renderable())
            return refuse("format " + std::to_string(shape.format) + " cannot be a render target");
    }
    const UINT full = CTextureFormat::FullChain(shape.width, shape.height);
    // A level count of 0 means the full chain and is written back into the shape. The constructor
    // sizes m_levels from this value, so Check must run before it.
    if (shape.levels == 0) shape.levels = full;
    if (shape.levels > full) return refuse(std::to_string(shape.levels) + " levels is more than the size has");
    return D3D_OK;
}

// m_levels and m_surfaces both have Faces() * levels entries, indexed face * levels + level as
// Surface shows. Surfaces are created on first request.
CGLTextureStorage::CGLTextureStorage(CGLDevice* device, IDirect3DBaseTexture8* container, const Shape& shape)
    : m_device(device),
      m_container(container),
      m_shape(shape),
      m_layout(CTextureFormat::Find(shape.format)),
      m_levels(static_cast<std::size_t>(Faces()) * shape.levels),
      m_surfaces(m_levels.size()) {
    // The texture holds the device, and its default-pool kind keeps the device from a Reset.
    m_device->AddRef();
    if (m_shape.pool == D3DPOOL_DEFAULT) m_device->CountDefaultPoolResource(+1);
}

CGLTextureStorage::~CGLTextureStorage() {
    // Level surfaces are destroyed first, while the storage they point at still exists.
    m_surfaces.clear();
    if (m_name) {
        s_videoMemory -= Bytes();
        if (m_device->MakeCurrent()) m_device->GL().glDeleteTextures(1, &m_name);
    }
    if (m_shape.pool == D3DPOOL_DEFAULT) m_device->CountDefaultPoolResource(-1);
    m_device->Release();
}

std::uint64_t CGLTextureStorage::Bytes() const {
    std::uint64_t bytes = 0;
    for (UINT level = 0; level < m_shape.levels; ++level)
        bytes += m_layout->LevelBytes(Width(level), Height(level));
    // The per-level byte sum covers one face, so it is multiplied by the face count.
    return bytes * Faces();
}

GLenum CGLTextureStorage::FaceTarget(UINT face) const {
    // Cube faces map to the consecutive GL face enums starting at positive X: 0 +X, 1 -X, 2 +Y, 3
    // -Y, 4 +Z, 5 -Z.
    return m_shape.target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
}

bool CGLTextureStorage::KeepsCopy() const {
    // Default-pool levels live in GL alone, except dynamic ones that are locked again and again.
    return m_shape.pool != D3DPOOL_DEFAULT || (m_shape.usage & D3DUSAGE_DYNAMIC);
}

HRESULT CGLTextureStorage::GetDevice(IDirect3DDevice8** device) const {
    if (!device) return D3DERR_INVALIDCALL;
    m_device->AddRef();
    *device = m_device;
    return D3D_OK;
}

HRESULT CGLTextureStorage::Allocate() {
    // System-memory textures get no GL name, so m_name stays 0. Unlock then only keeps the copy,
    // and IsRenderTarget is false for their levels.
    if (m_shape.pool == D3DPOOL_SYSTEMMEM) return D3D_OK;
    if (!m_device->MakeCurrent()) return D3DERR_DEVICELOST;
    const CGLFunctions& gl = m_device->GL();
    gl.glGenTextures(1, &m_name);
    CTransferBinding binding(gl, m_shape.target, m_name);
    gl.glTexParameteri(m_shape.target, GL_TEXTURE_BASE_LEVEL, 0);
    // The base and maximum level bound GL's mip range to exactly the shape's levels, 0 to levels -
    // 1.
    gl.glTexParameteri(m_shape.target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(m_shape.levels) - 1);
    gl.glTexParameteriv(m_shape.target, GL_TEXTURE_SWIZZLE_RGBA, m_layout->swizzle);
    // Levels get their storage with their first pixels (one copy instead of an empty allocation and
    // a copy), or empty before the texture is first bound or drawn into.
    m_pending.store(true, std::memory_order_release);
    // The bytes are counted now, although GL storage for the levels only appears on the first
    // Upload.
    s_videoMemory += Bytes();
    return D3D_OK;
}

// Needs the context current and the texture bound, as the callers ensure. Compressed levels with
// pixels get their exact byte size. Every other case, including storage with no pixels, goes
// through glTexImage2D, where null pixels leave the content undefined.
void CGLTextureStorage::StoreLevel(UINT face, UINT level, Level& data, const void* pixels) {
    const CGLFunctions& gl = m_device->GL();
    const auto width = static_cast<GLsizei>(Width(level));
    const auto height = static_cast<GLsizei>(Height(level));
    if (m_layout->Compressed() && pixels)
        gl.glCompressedTexImage2D(FaceTarget(face), static_cast<GLint>(level),
                                  static_cast<GLenum>(m_layout->internalFormat), width, height, 0,
                                  static_cast<GLsizei>(m_layout->LevelBytes(Width(level), Height(level))), pixels);
    else
        gl.glTexImage2D(FaceTarget(face), static_cast<GLint>(level), m_layout->internalFormat, width, height, 0,
                        m_layout->glFormat, m_layout->glType, pixels);
    data.stored = true;
}

bool CGLTextureStorage::ValidLevel(const char* caller, UINT face, UINT level) const {
    if (face < Faces() && level < m_shape.levels) return true;
    GfxLog(std::string(caller) + ": the texture has no level " + std::to_string(level) +
           (Faces() > 1 ? " on face " + std::to_string(face) : std::string()));
    return false;
}

HRESULT CGLTextureStorage::LevelDesc(UINT face, UINT level, D3DSURFACE_DESC* desc) const {
    if (!desc || !ValidLevel("GetLevelDesc", face, level)) return D3DERR_INVALIDCALL;
    desc->Format = m_shape.format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = m_shape.usage;
    desc->Pool = m_shape.pool;
    desc->Size = m_layout->LevelBytes(Width(level), Height(level));
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->Width = Width(level);
    desc->Height = Height(level);
    return D3D_OK;
}

HRESULT CGLTextureStorage::Lock(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    // DISCARD gives up the content of dynamic levels, and of any level the caller overwrites whole.
    const bool whole = !rect || (rect->left == 0 && rect->top == 0 && rect->right == static_cast<LONG>(Width(level)) &&
                                 rect->bottom == static_cast<LONG>(Height(level)));
    // DISCARD only skips the read-back, and only on dynamic textures or whole-level locks. On a
    // non-dynamic 256x256 level, {0,0,256,256} with DISCARD skips the read-back, but {0,0,128,256}
    // reads back.
    const bool discard = (flags & D3DLOCK_DISCARD) && ((m_shape.usage & D3DUSAGE_DYNAMIC) || whole);
    return LockLevel(face, level, locked, rect, flags, discard);
}

HRESULT CGLTextureStorage::LockLevel(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags,
                                     bool replace) {
    if (!locked || !ValidLevel("LockRect", face, level)) return D3DERR_INVALIDCALL;
    const auto width = static_cast<LONG>(Width(level));
    const auto height = static_cast<LONG>(Height(level));
    const RECT area = rect ? *rect : RECT{0, 0, width, height};
    if (area.left < 0 || area.top < 0 || area.left >= area.right || area.top >= area.bottom || area.right > width ||
        area.bottom > height) {
        GfxLog("LockRect: the rectangle lies outside the level");
        return D3DERR_INVALIDCALL;
    }
    // Compressed levels lock whole blocks.
    if (m_layout->Compressed() && (area.left % 4 || area.top % 4 || (area.right % 4 && area.right != width) ||
                                   (area.bottom % 4 && area.bottom != height))) {
        GfxLog("LockRect: a compressed level locks whole 4x4 blocks");
        return D3DERR_INVALIDCALL;
    }

    // Level state is shared with Upload, Unlock and Adopt, which take the same mutex. The argument
    // checks above run without it.
    std::lock_guard<std::mutex> guard(m_mutex);
    Level& data = At(face, level);
    if (data.locked) {
        GfxLog("LockRect: the level is already locked");
        return D3DERR_INVALIDCALL;
    }
    // The copy is made once and stays valid until Unlock or UploadLevel drops it.
    if (!data.copyValid) {
        // A new level reads as zeros; one GL holds is read back unless its content is given up.
        try {
            data.pixels.resize(m_layout->LevelBytes(Width(level), Height(level)));
        } catch (const std::bad_alloc&) {
            GfxLog("LockRect: no memory for the level's pixels");
            return E_OUTOFMEMORY;
        }
        // Reads back only when GL may hold newer pixels (drawnInto) and the caller is not
        // replacing them. On failure copyValid stays false, so the next lock tries again.
        if (!replace && data.drawnInto && !ReadBack(face, level, data)) {
            GfxLog("LockRect: the level could not be read back");
            return D3DERR_INVALIDCALL;
        }
        data.copyValid = true;
    }
    const UINT pitch = m_layout->Pitch(Width(level));
    locked->Pitch = static_cast<INT>(pitch);
    // The layout's Offset maps the rectangle's corner to a byte of the whole-level copy.
    locked->pBits = data.pixels.data() +
                    m_layout->Offset(pitch, static_cast<UINT>(area.left), static_cast<UINT>(area.top));
    data.locked = true;
    data.lockFlags = flags;
    data.lockArea = area;
    return D3D_OK;
}

HRESULT CGLTextureStorage::Unlock(UINT face, UINT level) {
    if (!ValidLevel("UnlockRect", face, level)) return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> guard(m_mutex);
    Level& data = At(face, level);
    if (!data.locked) {
        GfxLog("UnlockRect: the level is not locked");
        return D3DERR_INVALIDCALL;
    }
    data.locked = false;
    // Writable locks on GL-backed textures add to the dirty rectangle. For example, dirty
    // {0,0,16,16} plus a lock of {8,8,32,24} gives {0,0,32,24}. System-memory textures keep only
    // the copy.
    if (!(data.lockFlags & D3DLOCK_READONLY) && m_name) {
        // Only what locks wrote goes to GL.
        const RECT& a = data.lockArea;
        RECT& d = data.dirtyArea;
        if (data.dirty)
            d = RECT{std::min(d.left, a.left), std::min(d.top, a.top), std::max(d.right, a.right), std::max(d.bottom, a.bottom)};
        else
            d = a;
        data.dirty = true;
        m_pending.store(true, std::memory_order_release);
    } else if (m_name && data.stored && !data.dirty && !KeepsCopy()) {
        // A read of a level GL holds: the next lock reads it again, so a target drawn into since
        // is never seen stale.
        data.pixels = {};
        data.copyValid = false;
        data.drawnInto = true;
    }
    return D3D_OK;
}

bool CGLTextureStorage::Adopt(UINT face, UINT level, std::vector<std::uint8_t>&& pixels) {
    // Checked before locking. The vector must be exactly one level's bytes, and it is moved from
    // only when accepted.
    if (face >= Faces() || level >= m_shape.levels ||
        pixels.size() != m_layout->LevelBytes(Width(level), Height(level)))
        return false;
    std::lock_guard<std::mutex> guard(m_mutex);
    Level& data = At(face, level);
    // A locked level is refused, so the caller keeps its pixels.
    if (data.locked) return false;
    data.pixels = std::move(pixels);
    data.copyValid = true;
    if (m_name) {
        // The whole level becomes dirty, so the next Upload sends all of it.
        data.dirtyArea = RECT{0, 0, static_cast<LONG>(Width(level)), static_cast<LONG>(Height(level))};
        data.dirty = true;
        m_pending.store(true, std::memory_order_release);
    }
    return true;
}

bool CGLTextureStorage::ReadBack(UINT face, UINT level, Level& data) {
    // Fails for textures without a GL name or when the context cannot be made current. The copy
    // must already be sized for the level.
    if (!m_name || !m_device->MakeCurrent()) return false;
    const CGLFunctions& gl = m_device->GL();
    CTransferBinding binding(gl, m_shape.target, m_name);
    if (m_layout->Compressed())
        gl.glGetCompressedTexImage(FaceTarget(face), static_cast<GLint>(level), data.pixels.data());
    else
        gl.glGetTexImage(FaceTarget(face), static_cast<GLint>(level), m_layout->glFormat, m_layout->glType,
                         data.pixels.data());
    data.drawnInto = false;
    return true;
}

void CGLTextureStorage::UploadLevel(UINT face, UINT level, Level& data) {
    const CGLFunctions& gl = m_device->GL();
    const auto width = static_cast<GLsizei>(Width(level));
    const auto height = static_cast<GLsizei>(Height(level));
    // The first upload stores the whole level from the copy and ignores the dirty rectangle. Later
    // compressed uploads also send the whole level.
    if (!data.stored)
        StoreLevel(face, level, data, data.pixels.data());
    else if (m_layout->Compressed())
        gl.glCompressedTexSubImage2D(FaceTarget(face), static_cast<GLint>(level), 0, 0, width, height,
                                     static_cast<GLenum>(m_layout->internalFormat),
                                     static_cast<GLsizei>(data.pixels.size()), data.pixels.data());
    else {
        // The rows and columns the locks wrote, read out of the whole level's copy.
        const RECT& area = data.dirtyArea;
        // Clamps the dirty rectangle to the level. On a 256-wide level, dirty {16,8,48,40} sends a
        // 32x32 block starting at the copy's offset for (16,8).
        const auto x = static_cast<UINT>(std::max<LONG>(area.left, 0)), y = static_cast<UINT>(std::max<LONG>(area.top, 0));
        const GLsizei w = std::min<GLsizei>(width, area.right) - static_cast<GLsizei>(x);
        const GLsizei h = std::min<GLsizei>(height, area.bottom) - static_cast<GLsizei>(y);
        if (w > 0 && h > 0) {
            // The full row length lets GL step over the whole copy's rows. It is reset to 0 so
            // that later transfers are unaffected.
            gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
            gl.glTexSubImage2D(FaceTarget(face), static_cast<GLint>(level), static_cast<GLint>(x), static_cast<GLint>(y),
                               w, h, m_layout->glFormat, m_layout->glType,
                               data.pixels.data() + m_layout->Offset(m_layout->Pitch(Width(level)), x, y));
            gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        }
    }
    data.dirty = false;
    data.drawnInto = false;
    // In pools that keep no copy, the copy is dropped, and drawnInto makes the next lock read the
    // level back from GL.
    if (!KeepsCopy()) {
        data.pixels = {};
        data.copyValid = false;
        data.drawnInto = true;   // GL alone holds the level now
    }
}

void CGLTextureStorage::Upload() {
    if (!m_device->MakeCurrent()) return;
    std::lock_guard<std::mutex> guard(m_mutex);
    // Cleared before the scan so that the loop can set it again for levels still locked. Unlock
    // sets it under the same mutex.
    m_pending.store(false, std::memory_order_relaxed);
    const CGLFunctions& gl = m_device->GL();
    CTransferBinding binding(gl, m_shape.target, m_name);
    gl.ClearErrors();
    bool missing = false;
    for (UINT face = 0; face < Faces(); ++face) {
        for (UINT level = 0; level < m_shape.levels; ++level) {
            Level& data = At(face, level);
            // Levels that are dirty but still locked wait for a later Upload.
            if (data.dirty && !data.locked)
                UploadLevel(face, level, data);
            else if (data.dirty)
                m_pending.store(true, std::memory_order_relaxed);   // still being written: the next bind
            if (!data.stored) missing = true;
        }
    }
    // A sampled or attached texture needs every level; one still locked gets empty storage now and
    // its pixels on the next bind.
    if (missing) {
        for (UINT face = 0; face < Faces(); ++face)
            for (UINT level = 0; level < m_shape.levels; ++level)
                if (!At(face, level).stored) StoreLevel(face, level, At(face, level), nullptr);
    }
    // Errors were cleared above, so only out-of-memory from this upload is logged.
    if (gl.glGetError() == GL_OUT_OF_MEMORY)
        GfxLog("CreateTexture: no video memory for the levels of a " + std::to_string(m_shape.width) + "x" +
               std::to_string(m_shape.height) + " texture");
}

void CGLTextureStorage::PrepareRenderTarget(UINT face, UINT level) {
    // The acquire load pairs with the release stores in Allocate, Unlock and Adopt.
    if (m_pending.load(std::memory_order_acquire)) Upload();
    std::lock_guard<std::mutex> guard(m_mutex);
    Level& data = At(face, level);
    // The level is about to be drawn into, so any copy is treated as stale and the next lock reads
    // GL.
    data.copyValid = false;
    data.drawnInto = true;
}

HRESULT CGLTextureStorage::Surface(UINT face, UINT level, IDirect3DSurface8** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (!ValidLevel("GetSurfaceLevel", face, level)) return D3DERR_INVALIDCALL;
    // One surface per face and level, created on first request and reused afterwards.
    std::unique_ptr<CGLSurface>& slot = m_surfaces[face * m_shape.levels + level];
    if (!slot) slot = CGLSurface::CreateLevel(this, m_container, face, level);
    // The reference goes to the container, and the surface stays owned by m_surfaces.
    m_container->AddRef();
    *surface = slot.get();
    return D3D_OK;
}

HRESULT CGLTextureStorage::UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* destination) {
    CGLTextureStorage* from = Of(source);
    CGLTextureStorage* to = Of(destination);
    // Both must be textures of the same device, and they must be different storages.
    if (!from || !to || from == to || from->m_device != to->m_device) {
        GfxLog("UpdateTexture: needs two textures of this device");
        return D3DERR_INVALIDCALL;
    }
    if (from->Pool() != D3DPOOL_SYSTEMMEM || to->Pool() != D3DPOOL_DEFAULT) {
        GfxLog("UpdateTexture: copies from the system-memory pool into the default pool only");
        return D3DERR_INVALIDCALL;
    }
    if (from->m_shape.target != to->m_shape.target || from->Format() != to->Format()) {
        GfxLog("UpdateTexture: the textures differ in kind or format");
        return D3DERR_INVALIDCALL;
    }
    // The source may hold larger levels on top: its levels of the destination's sizes are copied.
    UINT skip = 0;
    while (skip < from->Levels() && from->Width(skip) > to->Width(0)) ++skip;
    if (from->Width(skip) != to->Width(0) || from->Height(skip) != to->Height(0) ||
        from->Levels() - skip < to->Levels()) {
        GfxLog("UpdateTexture: the source has no levels of the destination's sizes");
        return D3DERR_INVALIDCALL;
    }
    for (UINT face = 0; face < to->Faces(); ++face) {
        for (UINT level = 0; level < to->Levels(); ++level) {
            D3DLOCKED_RECT src, dst;
            // The source is locked read-only, so its Unlock marks nothing dirty.
            if (FAILED(from->Lock(face, level + skip, &src, nullptr, D3DLOCK_READONLY))) return D3DERR_INVALIDCALL;
            // replace is true because each level is overwritten whole, so no read-back happens. A
            // failure returns after unlocking the source, with earlier levels already copied.
            if (FAILED(to->LockLevel(face, level, &dst, nullptr, 0, true))) {
                from->Unlock(face, level + skip);
                return D3DERR_INVALIDCALL;
            }
            // Both levels share the format and size, so one flat copy of the level's bytes fits
            // both.
            std::memcpy(dst.pBits, src.pBits, to->m_layout->LevelBytes(to->Width(level), to->Height(level)));
            // The destination's Unlock marks the whole level dirty for the next Upload.
            to->Unlock(face, level);
            from->Unlock(face, level + skip);
        }
    }
    return D3D_OK;
}

}  // namespace vyxPlatform::gfx
