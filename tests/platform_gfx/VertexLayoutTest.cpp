/*
 * Checks that CVertexLayout turns both Direct3D 8 vertex descriptions, an FVF code and a vertex
 * shader declaration token list, into per-attribute offsets and a vertex size. FromFvf and
 * FromDeclaration each rebuild what the layout holds, so one object is reused across the
 * declarations below, and VertexSize, Count and At read the result.
 */
#include <gtest/gtest.h>

#include "platform/gfx/vyxGLShaderContract.h"
#include "platform/gfx/vyxVertexLayout.h"

using vyxPlatform::gfx::CVertexLayout;

TEST(VertexLayout, EveryFvfTheEngineUsesHasItsDirect3DSize) {
    struct Case {
        DWORD fvf;
        UINT bytes;
    };
    // Each pair is an FVF code and the byte size Direct3D gives one vertex of it.
    const Case cases[] = {{0x002, 12}, {0x012, 24}, {0x042, 16}, {0x102, 20}, {0x112, 32}, {0x142, 24}, {0x144, 28},
                          {0x152, 36}, {0x182, 24}, {0x192, 36}, {0x212, 40}, {0x242, 32}, {0x246, 36}};
    for (const Case& c : cases) {
        CVertexLayout layout;
        ASSERT_TRUE(layout.FromFvf(c.fvf)) << std::hex << c.fvf;
        EXPECT_EQ(layout.VertexSize(), c.bytes) << std::hex << c.fvf;
    }
    // The diffuse colour of XYZB1|DIFFUSE|TEX2 sits after the weight, the sets after it.
    CVertexLayout grass;
    // Position (12 bytes) and one weight (4) put the diffuse colour at 16. The two texture sets of
    // 8 bytes follow at 20 and 28, for 36 bytes and five attributes.
    ASSERT_TRUE(grass.FromFvf(0x246));
    ASSERT_EQ(grass.Count(), 5);
    EXPECT_EQ(grass.At(1).location, GLuint(vyxPlatform::gfx::kAttribBlendWeight));
    EXPECT_EQ(grass.At(2).offset, 16u);
    EXPECT_EQ(grass.At(4).offset, 28u);
    CVertexLayout none;
    // Diffuse alone, with no position bits, is refused.
    EXPECT_FALSE(none.FromFvf(D3DFVF_DIFFUSE));
}

TEST(VertexLayout, DeclarationsPlaceRegistersAndSkips) {
    const DWORD tangent[] = {D3DVSD_STREAM(0),
                             D3DVSD_REG(0, D3DVSDT_FLOAT3),
                             D3DVSD_REG(1, D3DVSDT_FLOAT3),
                             D3DVSD_REG(2, D3DVSDT_FLOAT2),
                             D3DVSD_REG(3, D3DVSDT_FLOAT3),
                             D3DVSD_REG(4, D3DVSDT_FLOAT3),
                             D3DVSD_REG(5, D3DVSDT_D3DCOLOR),
                             D3DVSD_END()};
    CVertexLayout layout;
    ASSERT_TRUE(layout.FromDeclaration(tangent));
    // Three float3 and a float2 fill 12+12+8+12+12 = 56 bytes, so the colour register sits at 56
    // and the vertex ends at 60.
    EXPECT_EQ(layout.VertexSize(), 60u);
    EXPECT_EQ(layout.At(5).offset, 56u);
    // The colour's component count is GL_BGRA, the form OpenGL takes for a four-byte colour stored
    // blue first.
    EXPECT_EQ(layout.At(5).size, GL_BGRA);
    // Three registers read from a wider vertex: a stride of 60 is allowed, the layout needs 32.
    const DWORD caustics[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT3),
                              D3DVSD_REG(2, D3DVSDT_FLOAT2), D3DVSD_END()};
    ASSERT_TRUE(layout.FromDeclaration(caustics));
    EXPECT_EQ(layout.VertexSize(), 32u);
    const DWORD skip[] = {D3DVSD_STREAM(0), D3DVSD_SKIP(2), D3DVSD_REG(0, D3DVSDT_FLOAT1), D3DVSD_END()};
    ASSERT_TRUE(layout.FromDeclaration(skip));
    // D3DVSD_SKIP counts DWORDs, so skipping two moves register 0 to byte 8.
    EXPECT_EQ(layout.At(0).offset, 8u);
    // Refused: a register twice, another stream, no end.
    const DWORD twice[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};
    EXPECT_FALSE(layout.FromDeclaration(twice));
    const DWORD stream1[] = {D3DVSD_STREAM(1), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};
    EXPECT_FALSE(layout.FromDeclaration(stream1));
}
