/*
 * Tests textures through the Direct3D 8 interface: creation checks, level sizes, whole and partial
 * locks, surface levels, cube faces, UpdateTexture, CopyRects, default-pool memory accounting
 * across Reset, and how locked bytes reach GL. GfxTest cases call Create() before they touch
 * device, while DrawTest cases draw straight away. CGLBaseTexture::From gives the GL side of a
 * texture, so tests can check whether it has a BindableName and which Target it uses. Draw checks
 * read the back buffer with ReadBack and PixelAt.
 */
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "DrawFixture.h"
#include "platform/gfx/vyxGLBaseTexture.h"

using vyxPlatform::gfx::CGLBaseTexture;

namespace {

// A byte pattern that differs per level, face and position.
std::uint8_t PatternByte(UINT face, UINT level, std::size_t i) {
    // Truncated to a byte. For example, face 0, level 1, i 2 gives 14 + 31 + 3 = 48. The odd step
    // of 7 makes the 256 positions before the pattern repeats differ.
    return static_cast<std::uint8_t>(i * 7 + level * 31 + face * 59 + 3);
}

// One row of kFormats. When bytesPerPixel is zero, the format is block-compressed with blockBytes
// per 4x4 block. keptBits masks what is compared after a round trip, so X8R8G8B8 ignores its top
// byte and X1R5G5B5 ignores bit 15.
struct FormatCase {
    D3DFORMAT format;
    UINT bytesPerPixel;     // 0: compressed
    UINT blockBytes;
    std::uint32_t keptBits; // of each pixel (little-endian) that a round trip through GL keeps
};

// Thirteen formats: ten uncompressed, with 1, 2 or 4 bytes a pixel, and DXT1 with 8-byte blocks
// plus DXT3 and DXT5 with 16-byte blocks.
const FormatCase kFormats[] = {
    {D3DFMT_A8R8G8B8, 4, 0, 0xFFFFFFFF}, {D3DFMT_X8R8G8B8, 4, 0, 0x00FFFFFF}, {D3DFMT_R5G6B5, 2, 0, 0xFFFF},
    {D3DFMT_X1R5G5B5, 2, 0, 0x7FFF},     {D3DFMT_A1R5G5B5, 2, 0, 0xFFFF},     {D3DFMT_A4R4G4B4, 2, 0, 0xFFFF},
    {D3DFMT_V8U8, 2, 0, 0xFFFF},         {D3DFMT_L8, 1, 0, 0xFF},             {D3DFMT_A8, 1, 0, 0xFF},
    {D3DFMT_A8L8, 2, 0, 0xFFFF},         {D3DFMT_DXT1, 0, 8, 0},              {D3DFMT_DXT3, 0, 16, 0},
    {D3DFMT_DXT5, 0, 16, 0},
};

// For compressed formats the width rounds up to whole blocks. A DXT1 width of 2 gives (2 + 3) / 4
// = 1 block, or 8 bytes; a DXT5 width of 16 gives 4 blocks, or 64 bytes.
UINT RowBytes(const FormatCase& f, UINT width) {
    return f.bytesPerPixel ? width * f.bytesPerPixel : (width + 3) / 4 * f.blockBytes;
}

// Compressed levels count block rows. A height of 8 gives 2, and a height of 1 or 2 still gives 1.
UINT RowCount(const FormatCase& f, UINT height) {
    return f.bytesPerPixel ? height : (height + 3) / 4;
}

// Blocks must match byte for byte. A pixel's bytes are copied into zeroed 32-bit values, so on a
// little-endian host they form the low end, and only the keptBits are compared.
bool Kept(const FormatCase& f, const std::uint8_t* got, const std::uint8_t* want) {
    if (!f.bytesPerPixel) return std::memcmp(got, want, f.blockBytes) == 0;
    std::uint32_t a = 0, b = 0;
    std::memcpy(&a, got, f.bytesPerPixel);
    std::memcpy(&b, want, f.bytesPerPixel);
    return (a & f.keptBits) == (b & f.keptBits);
}

}  // namespace

using Texture = GfxTest;

// For every format and pool, each level is filled with PatternByte, unlocked, locked again
// read-only, and compared one pixel or block at a time.
TEST_F(Texture, EveryFormatRoundTripsThroughLocksInEveryPool) {
    ASSERT_EQ(Create(), D3D_OK);
    for (const FormatCase& f : kFormats) {
        for (D3DPOOL pool : {D3DPOOL_DEFAULT, D3DPOOL_MANAGED, D3DPOOL_SYSTEMMEM}) {
            SCOPED_TRACE(testing::Message() << "format " << f.format << " pool " << pool);
            IDirect3DTexture8* texture = nullptr;
            // Three levels of a 16x8 texture are 16x8, 8x4 and 4x2. For DXT formats, the last one
            // is a single row holding one block.
            ASSERT_EQ(device->CreateTexture(16, 8, 3, 0, f.format, pool, &texture), D3D_OK);
            ASSERT_EQ(texture->GetLevelCount(), 3u);
            for (UINT level = 0; level < 3; ++level) {
                D3DLOCKED_RECT locked;
                ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
                const UINT w = 16 >> level, h = 8 >> level;
                // The pitch is the tight row size with no padding: 64 bytes for level 0 of
                // A8R8G8B8, and 8 bytes for level 2 of DXT1.
                EXPECT_EQ(static_cast<UINT>(locked.Pitch), RowBytes(f, w));
                // Rows step by the pitch, while the pattern index counts tight bytes, so the read
                // loop below can rebuild the same bytes.
                for (UINT row = 0; row < RowCount(f, h); ++row)
                    for (UINT i = 0; i < RowBytes(f, w); ++i)
                        static_cast<std::uint8_t*>(locked.pBits)[row * locked.Pitch + i] =
                            PatternByte(0, level, row * RowBytes(f, w) + i);
                ASSERT_EQ(texture->UnlockRect(level), D3D_OK);
            }
            // Uploading drops the default pool's copy in memory, so the next locks read GL back.
            if (CGLBaseTexture* gl = CGLBaseTexture::From(texture)) {
                // Only the system memory pool is expected to lack a GL name after the unlocks.
                EXPECT_EQ(gl->BindableName() != 0, pool != D3DPOOL_SYSTEMMEM);
            }
            for (UINT level = 0; level < 3; ++level) {
                D3DLOCKED_RECT locked;
                ASSERT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
                const UINT w = 16 >> level, h = 8 >> level;
                // Comparison works on whole pixels, or on whole blocks for compressed formats.
                const UINT unit = f.bytesPerPixel ? f.bytesPerPixel : f.blockBytes;
                int wrong = 0;
                for (UINT row = 0; row < RowCount(f, h); ++row) {
                    for (UINT i = 0; i < RowBytes(f, w); i += unit) {
                        // Sixteen bytes hold the largest unit, a DXT3 or DXT5 block.
                        std::uint8_t want[16];
                        for (UINT k = 0; k < unit; ++k) want[k] = PatternByte(0, level, row * RowBytes(f, w) + i + k);
                        const auto* got = static_cast<const std::uint8_t*>(locked.pBits) + row * locked.Pitch + i;
                        if (!Kept(f, got, want)) ++wrong;
                    }
                }
                EXPECT_EQ(wrong, 0) << "level " << level;
                texture->UnlockRect(level);
            }
            // A count of zero shows that nothing else, such as the GL upload, kept a reference.
            EXPECT_EQ(texture->Release(), 0u);
        }
    }
}

TEST_F(Texture, LevelsHaveTheirSizesAndDescriptions) {
    ASSERT_EQ(Create(), D3D_OK);
    IDirect3DTexture8* texture = nullptr;
    // A level count of 0 asks for the full chain: seven levels, from 64 down to 1 in width.
    ASSERT_EQ(device->CreateTexture(64, 16, 0, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &texture), D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), 7u);
    const UINT widths[] = {64, 32, 16, 8, 4, 2, 1};
    // Height stops at 1 while width keeps halving, so the last three levels are 4x1, 2x1 and 1x1.
    const UINT heights[] = {16, 8, 4, 2, 1, 1, 1};
    for (UINT level = 0; level < 7; ++level) {
        D3DSURFACE_DESC desc;
        ASSERT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
        EXPECT_EQ(desc.Width, widths[level]);
        EXPECT_EQ(desc.Height, heights[level]);
        EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
        EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
        // Two bytes a pixel, so level 4 (4x1) has a Size of 8.
        EXPECT_EQ(desc.Size, widths[level] * heights[level] * 2);
    }
    D3DSURFACE_DESC desc;
    // Level 7 is one past the last level, both for a description and for a lock.
    EXPECT_EQ(texture->GetLevelDesc(7, &desc), D3DERR_INVALIDCALL);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(texture->LockRect(7, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    texture->Release();

    // DXT levels below a block still lock as one block row.
    ASSERT_EQ(device->CreateTexture(8, 8, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture), D3D_OK);
    // Level 3 of an 8x8 texture is 1x1. It still takes one 8-byte DXT1 block, so both its Size and
    // its pitch are 8.
    ASSERT_EQ(texture->GetLevelDesc(3, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Size, 8u);
    ASSERT_EQ(texture->LockRect(3, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 8);
    texture->UnlockRect(3);
    texture->Release();
}

TEST_F(Texture, CreationRefusesWhatDirect3DRefuses) {
    ASSERT_EQ(Create(), D3D_OK);
    struct Case {
        UINT width, height, levels;
        DWORD usage;
        D3DFORMAT format;
        D3DPOOL pool;
    };
    // From the top, the refused cases are: zero width, a width of 4096, a depth format, an unknown
    // format, six levels where 16x16 allows five (16 to 1), a managed render target, a DXT1 render
    // target, depth-stencil usage on a colour format, and the scratch pool.
    const Case refused[] = {
        {0, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {4096, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {16, 16, 1, 0, D3DFMT_D24S8, D3DPOOL_MANAGED},
        {16, 16, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED},
        {16, 16, 6, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_DXT1, D3DPOOL_DEFAULT},
        {16, 16, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT},
        {16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH},
    };
    for (const Case& c : refused) {
        IDirect3DTexture8* texture = reinterpret_cast<IDirect3DTexture8*>(1);
        EXPECT_EQ(device->CreateTexture(c.width, c.height, c.levels, c.usage, c.format, c.pool, &texture),
                  D3DERR_INVALIDCALL)
            << c.width << "x" << c.height << " levels " << c.levels << " format " << c.format;
        EXPECT_EQ(texture, nullptr);
    }
    // A null out pointer is refused even when the arguments are otherwise valid.
    EXPECT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, nullptr), D3DERR_INVALIDCALL);
    // Dynamic managed textures are accepted: the engine makes them in compatibility mode.
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    if (texture) texture->Release();
}

TEST_F(Texture, LocksRefuseWrongRectanglesAndDoubleLocks) {
    ASSERT_EQ(Create(), D3D_OK);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked;
    // Right is 17 on a 16-wide level, so the rectangle reaches outside.
    const RECT outside{8, 8, 17, 12};
    EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
    // Left equals right, so the rectangle has zero width.
    const RECT empty{4, 4, 4, 8};
    EXPECT_EQ(texture->LockRect(0, &locked, &empty, 0), D3DERR_INVALIDCALL);
    // Unlocking a level that is not locked is refused.
    EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
    const RECT part{4, 2, 8, 6};
    ASSERT_EQ(texture->LockRect(0, &locked, &part, 0), D3D_OK);
    // While level 0 is locked, any further lock of it is refused.
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    // The pointer addresses the rectangle's top-left pixel inside the whole level's rows.
    *static_cast<std::uint32_t*>(locked.pBits) = 0xAABBCCDD;
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::uint32_t value = 0;
    // The top-left of part (4, 2) sits at row 2, byte 4 * 4 = 16, of the whole-level lock.
    std::memcpy(&value, static_cast<std::uint8_t*>(locked.pBits) + 2 * locked.Pitch + 4 * 4, 4);
    EXPECT_EQ(value, 0xAABBCCDDu);
    texture->UnlockRect(0);
    // Another level locks on its own.
    ASSERT_EQ(texture->LockRect(1, &locked, nullptr, 0), D3D_OK);
    texture->UnlockRect(1);
    texture->Release();

    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &texture), D3D_OK);
    const RECT unaligned{2, 0, 8, 4};
    // A left edge of 2 is not on a 4-pixel block boundary.
    EXPECT_EQ(texture->LockRect(0, &locked, &unaligned, 0), D3DERR_INVALIDCALL);
    const RECT blocks{4, 8, 12, 16};
    ASSERT_EQ(texture->LockRect(0, &locked, &blocks, 0), D3D_OK);
    // The pitch is still the whole level's row: 16 pixels give 4 blocks of 16 bytes, 64 in all,
    // not the rectangle's 32.
    EXPECT_EQ(locked.Pitch, 64);
    texture->UnlockRect(0);
    texture->Release();
}

TEST_F(Texture, SurfaceLevelsShareTheTexturesReferencesAndPixels) {
    ASSERT_EQ(Create(), D3D_OK);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture), D3D_OK);
    IDirect3DSurface8* surface = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(1, &surface), D3D_OK);
    IDirect3DSurface8* again = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(1, &again), D3D_OK);
    EXPECT_EQ(surface, again);
    again->Release();
    D3DSURFACE_DESC desc;
    ASSERT_EQ(surface->GetDesc(&desc), D3D_OK);
    // Level 1 of an 8x8 texture is 4 wide.
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(desc.Type, D3DRTYPE_SURFACE);

    D3DLOCKED_RECT locked;
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
    static_cast<std::uint32_t*>(locked.pBits)[1] = 0x11223344;
    ASSERT_EQ(surface->UnlockRect(), D3D_OK);
    ASSERT_EQ(texture->LockRect(1, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // A pixel written through the surface is read back through the texture's level 1, so both
    // views share one store.
    EXPECT_EQ(static_cast<std::uint32_t*>(locked.pBits)[1], 0x11223344u);
    texture->UnlockRect(1);

    // The surface keeps the texture alive; the last release of either frees both.
    EXPECT_EQ(texture->Release(), 1u);
    ASSERT_EQ(surface->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(surface->Release(), 0u);
}

TEST_F(Texture, CubeFacesHoldTheirOwnLevels) {
    ASSERT_EQ(Create(), D3D_OK);
    IDirect3DCubeTexture8* cube = nullptr;
    // A level count of 0 on an 8-wide cube gives four levels: 8, 4, 2 and 1.
    ASSERT_EQ(device->CreateCubeTexture(8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &cube), D3D_OK);
    ASSERT_EQ(cube->GetLevelCount(), 4u);
    EXPECT_EQ(cube->GetType(), D3DRTYPE_CUBETEXTURE);
    CGLBaseTexture* gl = CGLBaseTexture::From(cube);
    ASSERT_NE(gl, nullptr);
    EXPECT_EQ(gl->Target(), static_cast<GLenum>(GL_TEXTURE_CUBE_MAP));
    for (UINT face = 0; face < 6; ++face) {
        for (UINT level = 0; level < 2; ++level) {
            D3DLOCKED_RECT locked;
            ASSERT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), level, &locked, nullptr, 0), D3D_OK);
            for (UINT i = 0; i < (8u >> level) * (8u >> level); ++i)
                static_cast<std::uint32_t*>(locked.pBits)[i] = 0xFF000000u | face << 16 | level << 8 | i;
            ASSERT_EQ(cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), level), D3D_OK);
        }
    }
    // After the default-pool unlocks, the cube has a GL name.
    EXPECT_NE(gl->BindableName(), 0u);
    for (UINT face = 0; face < 6; ++face) {
        IDirect3DSurface8* surface = nullptr;
        ASSERT_EQ(cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), 1, &surface), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Reading index 5 of level 1 through each face's surface gets back the value written
        // through the cube.
        EXPECT_EQ(static_cast<std::uint32_t*>(locked.pBits)[5], 0xFF000000u | face << 16 | 1u << 8 | 5u);
        surface->UnlockRect();
        surface->Release();
    }
    IDirect3DSurface8* surface = nullptr;
    // Faces are numbered 0 to 5, so 6 is refused.
    EXPECT_EQ(cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(6), 0, &surface), D3DERR_INVALIDCALL);
    EXPECT_EQ(cube->Release(), 0u);
}

TEST_F(Texture, UpdateTextureCopiesSystemMemoryLevelsIntoTheDefaultPool) {
    ASSERT_EQ(Create(), D3D_OK);
    IDirect3DTexture8* source = nullptr;
    IDirect3DTexture8* destination = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 3, 0, D3DFMT_A4R4G4B4, D3DPOOL_SYSTEMMEM, &source), D3D_OK);
    ASSERT_EQ(device->CreateTexture(8, 8, 2, 0, D3DFMT_A4R4G4B4, D3DPOOL_DEFAULT, &destination), D3D_OK);
    for (UINT level = 0; level < 3; ++level) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(source->LockRect(level, &locked, nullptr, 0), D3D_OK);
        // Every byte of level n is 0x10 + n. The row count is 16 >> level, which matches this
        // 4x4-aligned, uncompressed format.
        std::memset(locked.pBits, static_cast<int>(0x10 + level), locked.Pitch * (16 >> level));
        source->UnlockRect(level);
    }
    // The source's larger top level is skipped: level 1 (8x8) lands in level 0.
    ASSERT_EQ(device->UpdateTexture(source, destination), D3D_OK);
    for (UINT level = 0; level < 2; ++level) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(destination->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Destination level 0 holds source level 1 (0x11), and destination level 1 holds source
        // level 2 (0x12).
        EXPECT_EQ(static_cast<std::uint8_t*>(locked.pBits)[3], 0x11 + level);
        destination->UnlockRect(level);
    }
    // Copying from the default pool into system memory is refused.
    EXPECT_EQ(device->UpdateTexture(destination, source), D3DERR_INVALIDCALL);
    IDirect3DTexture8* other = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &other), D3D_OK);
    // A4R4G4B4 into A8R8G8B8 is refused because the formats differ.
    EXPECT_EQ(device->UpdateTexture(source, other), D3DERR_INVALIDCALL);
    other->Release();
    source->Release();
    destination->Release();
}

TEST_F(Texture, CopyRectsMovesPixelsBetweenImagesLevelsAndTheBackBuffer) {
    // A 64x48 back buffer, matching the width of 64 passed to PixelAt below.
    ASSERT_EQ(Create(D3DFMT_A8R8G8B8, 64, 48), D3D_OK);
    IDirect3DSurface8* image = nullptr;
    ASSERT_EQ(device->CreateImageSurface(16, 16, D3DFMT_A8R8G8B8, &image), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(image->LockRect(&locked, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < 16; ++y)
        for (UINT x = 0; x < 16; ++x)
            static_cast<std::uint32_t*>(locked.pBits)[y * 16 + x] = 0xFF000000u | y << 8 | x;
    image->UnlockRect();

    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture), D3D_OK);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    const RECT part{2, 3, 10, 9};
    const POINT at{4, 5};
    ASSERT_EQ(device->CopyRects(image, &part, 1, level, &at), D3D_OK);
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // The source (2, 3) lands at (4, 5), giving 0xFF000302. Destination (11, 10) is offset (7, 5)
    // from there, so it takes source (9, 8), which gives 0xFF000809.
    EXPECT_EQ(static_cast<std::uint32_t*>(locked.pBits)[5 * 16 + 4], 0xFF000302u);
    EXPECT_EQ(static_cast<std::uint32_t*>(locked.pBits)[10 * 16 + 11], 0xFF000809u);
    texture->UnlockRect(0);

    // Level to back buffer, and back out to an image through the fixture's read-back.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    // With no rectangles, the whole 16x16 level goes to the back buffer's origin.
    ASSERT_EQ(device->CopyRects(level, nullptr, 0, back, nullptr), D3D_OK);
    const std::vector<std::uint8_t> pixels = ReadBack();
    EXPECT_EQ(PixelAt(pixels, 64, 4, 5), 0xFF000302u);
    // That texel was never written, so it reads 0, and it replaced the clear's 0xFF000000, which
    // shows the copy covered the origin too.
    EXPECT_EQ(PixelAt(pixels, 64, 0, 0), 0u);
    back->Release();
    level->Release();
    texture->Release();
    image->Release();
}

TEST_F(Texture, DefaultPoolTexturesHoldOffResetAndCountAgainstTextureMemory) {
    ASSERT_EQ(Create(), D3D_OK);
    const UINT before = device->GetAvailableTextureMem();
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture), D3D_OK);
    // One 256x256 level at 4 bytes a pixel takes 262144 bytes from the count.
    EXPECT_EQ(device->GetAvailableTextureMem(), before - 256 * 256 * 4);
    D3DPRESENT_PARAMETERS pp = Params(window, D3DFMT_A8R8G8B8);
    // Reset is refused while a default-pool texture is alive.
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    texture->Release();
    // Releasing the texture returns its bytes to the count.
    EXPECT_EQ(device->GetAvailableTextureMem(), before);
    // Managed textures survive a reset.
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    EXPECT_EQ(device->Reset(&pp), D3D_OK);
    texture->Release();
}

using TextureDraw = DrawTest;

TEST_F(TextureDraw, AManagedTextureLockedOnAnotherThreadReachesGLAtTheNextBind) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    CGLBaseTexture* gl = CGLBaseTexture::From(texture);
    ASSERT_NE(gl, nullptr);
    // The GL name is taken before the other thread locks the texture.
    const GLuint name = gl->BindableName();
    // A video frame written by the streaming thread, as the engine's video textures are.
    std::thread writer([texture] {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (UINT i = 0; i < 64; ++i) static_cast<std::uint32_t*>(locked.pBits)[i] = 0xFF00AA00u + i;
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    });
    writer.join();
    EXPECT_EQ(gl->BindableName(), name);

    // Drawn, the texture shows the frame.
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
    // Edges offset by half a pixel map the 8x8 texels one-to-one onto the top-left 8x8 pixels.
    ASSERT_EQ(Rect(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    // Pixel (3, 2) is texel 2 * 8 + 3 = 19.
    EXPECT_EQ(PixelAt(ReadBack(), 64, 3, 2), 0xFF00AA00u + 19);
    texture->Release();
}

TEST_F(TextureDraw, LocksOfPartsReachGLAndLeaveTheRestAsItWas) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    // Fills the given rectangle, or the whole 8x8 level when it is null, stepping rows by the
    // lock's pitch.
    const auto fill = [texture](const RECT* rect, std::uint32_t colour) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, rect, 0), D3D_OK);
        const LONG w = rect ? rect->right - rect->left : 8, h = rect ? rect->bottom - rect->top : 8;
        for (LONG y = 0; y < h; ++y)
            for (LONG x = 0; x < w; ++x)
                std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &colour, 4);
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    };
    fill(nullptr, 0xFF0000FFu);
    // After the first full unlock, the texture has a GL name, so the partial locks that follow
    // must update an existing GL texture.
    ASSERT_NE(CGLBaseTexture::From(texture)->BindableName(), 0u);
    // first covers x 2 to 4 and y 1 to 3, and second covers x and y 6 to 7, as the checks at 765
    // to 767 probe.
    const RECT first{2, 1, 5, 4}, second{6, 6, 8, 8};
    fill(&first, 0xFF00FF00u);
    fill(&second, 0xFFFF0000u);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
    ASSERT_EQ(Rect(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    const auto pixels = ReadBack();
    EXPECT_EQ(PixelAt(pixels, 64, 2, 1), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(pixels, 64, 4, 3), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(pixels, 64, 7, 7), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(pixels, 64, 5, 5), 0xFF0000FFu);   // between the two, never locked again
    EXPECT_EQ(PixelAt(pixels, 64, 0, 0), 0xFF0000FFu);
    texture->Release();
}

// Formats sample as Direct3D reads them: missing alpha is one, luminance fills colour, A8 has no colour.
TEST_F(TextureDraw, FormatsSampleWithDirect3DsChannels) {
    struct Case {
        D3DFORMAT format;
        std::uint32_t texel;     // little-endian bytes of one texel
        UINT bytes;
        std::uint32_t drawn;     // what a quad of it leaves on an A8R8G8B8 back buffer
    };
    const Case cases[] = {
        {D3DFMT_X8R8G8B8, 0x00336699, 4, 0xFF336699},
        {D3DFMT_L8, 0x40, 1, 0xFF404040},
        {D3DFMT_A8, 0x80, 1, 0x80000000},
        {D3DFMT_A8L8, 0x8040, 2, 0x80404040},
        {D3DFMT_R5G6B5, 0xF800, 2, 0xFFFF0000},
        {D3DFMT_A4R4G4B4, 0x80F0, 2, 0x8800FF00},
    };
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    for (const Case& c : cases) {
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, c.format, D3DPOOL_MANAGED, &texture), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (UINT i = 0; i < 16; ++i)
            std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + i * c.bytes, &c.texel, c.bytes);
        texture->UnlockRect(0);
        // The clear has zero alpha, so the A8 case's alpha of 0x80 and every other case's alpha
        // come from the texture.
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FFFFFF, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
        ASSERT_EQ(FullScreen(0xFFFFFFFF), D3D_OK);
        ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
        EXPECT_EQ(PixelAt(ReadBack(), 64, 20, 20), c.drawn) << "format " << c.format;
        texture->Release();
    }
}
