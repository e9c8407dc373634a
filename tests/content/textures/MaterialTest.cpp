/*
 * Checks what a new CMaterial holds, which fields Reset clears and which it keeps, and that
 * CopyFrom copies every field, even when a material copies itself. Edited builds a material with
 * every field moved off its default, so a field that Reset or CopyFrom leaves alone shows up.
 * ExpectSame then compares two materials field by field.
 */
#include <gtest/gtest.h>

#include "content/textures/vyxMaterial.h"

namespace {

// Every field gets a value that differs from the defaults checked below. For example, envColour
// 0x80402010 differs from the default 0xFFFFFFFF, and mixMode MIX_ADD differs from MIX_BLEND.
CMaterial Edited() {
    CMaterial m;
    m.colours.Diffuse = {0.1f, 0.2f, 0.3f, 0.4f};
    m.colours.Emissive = {1.0f, 0.0f, 0.0f, 1.0f};
    m.colours.Power = 12.0f;
    m.envMapName = "env";
    m.reflectMapName = "mirror";
    m.paintMapName = "paint";
    m.renderFunction = "DrawScreen";
    m.renderToTexture = true;
    m.renderWidth = 512;
    m.renderHeight = 256;
    m.renderInterval = 0.5f;
    m.envColour = 0x80402010;
    m.illumination = {0.5f, 0.25f, 0.125f, 1.0f};
    m.mipLodBias = -1.5f;
    m.maxMipLevel = 3;
    m.mixMode = CMaterial::MIX_ADD;
    // The chained assignment sets all four flags true in one statement.
    m.facets = m.useUVOffset = m.noFilter = m.receiveShadow = true;
    return m;
}

// Colour vectors are compared through one component each (Diffuse.g, Emissive.r, illumination.y).
// The other components can differ without this failing.
void ExpectSame(const CMaterial& a, const CMaterial& b) {
    EXPECT_EQ(a.colours.Diffuse.g, b.colours.Diffuse.g);
    EXPECT_EQ(a.colours.Emissive.r, b.colours.Emissive.r);
    EXPECT_EQ(a.colours.Power, b.colours.Power);
    EXPECT_EQ(a.envMapName, b.envMapName);
    EXPECT_EQ(a.reflectMapName, b.reflectMapName);
    EXPECT_EQ(a.paintMapName, b.paintMapName);
    EXPECT_EQ(a.renderFunction, b.renderFunction);
    EXPECT_EQ(a.renderToTexture, b.renderToTexture);
    EXPECT_EQ(a.renderWidth, b.renderWidth);
    EXPECT_EQ(a.renderHeight, b.renderHeight);
    EXPECT_EQ(a.renderInterval, b.renderInterval);
    EXPECT_EQ(a.envColour, b.envColour);
    EXPECT_EQ(a.illumination.y, b.illumination.y);
    EXPECT_EQ(a.mipLodBias, b.mipLodBias);
    EXPECT_EQ(a.maxMipLevel, b.maxMipLevel);
    EXPECT_EQ(a.mixMode, b.mixMode);
    EXPECT_EQ(a.facets, b.facets);
    EXPECT_EQ(a.useUVOffset, b.useUVOffset);
    EXPECT_EQ(a.noFilter, b.noFilter);
    EXPECT_EQ(a.receiveShadow, b.receiveShadow);
}

}  // namespace

TEST(MaterialTest, ANewMaterialHasTheResetValues) {
    const CMaterial m;
    EXPECT_EQ(m.colours.Diffuse.a, 0.0f);
    EXPECT_EQ(m.colours.Power, 0.0f);
    EXPECT_EQ(m.envColour, 0xFFFFFFFFu);
    EXPECT_EQ(m.mixMode, CMaterial::MIX_BLEND);
    EXPECT_TRUE(m.envMapName.empty() && m.reflectMapName.empty() && m.paintMapName.empty());
    EXPECT_EQ(m.illumination.x, 0.0f);
}

// Reflection map, paint map, render function and illumination keep their edited values. Everything
// else returns to the values a new material has.
TEST(MaterialTest, ResetKeepsTheReflectionAndPaintMapsTheRenderFunctionAndTheIllumination) {
    CMaterial m = Edited();
    m.Reset();
    EXPECT_EQ(m.reflectMapName, "mirror");
    EXPECT_EQ(m.paintMapName, "paint");
    EXPECT_EQ(m.renderFunction, "DrawScreen");
    EXPECT_EQ(m.illumination.x, 0.5f);
    EXPECT_EQ(m.illumination.w, 1.0f);

    EXPECT_TRUE(m.envMapName.empty());
    EXPECT_EQ(m.colours.Diffuse.b, 0.0f);
    EXPECT_EQ(m.colours.Emissive.r, 0.0f);
    EXPECT_EQ(m.colours.Power, 0.0f);
    EXPECT_EQ(m.envColour, 0xFFFFFFFFu);
    EXPECT_EQ(m.mipLodBias, 0.0f);
    EXPECT_EQ(m.maxMipLevel, 0u);
    EXPECT_EQ(m.mixMode, CMaterial::MIX_BLEND);
    // One check covers all five flags, so a failure does not say which flag stayed set.
    EXPECT_FALSE(m.renderToTexture || m.facets || m.useUVOffset || m.noFilter || m.receiveShadow);
    EXPECT_EQ(m.renderWidth, 0);
    EXPECT_EQ(m.renderHeight, 0);
    EXPECT_EQ(m.renderInterval, 0.0f);
}

TEST(MaterialTest, CopyFromTakesEveryFieldAndOntoItselfChangesNothing) {
    const CMaterial source = Edited();
    CMaterial copy;
    copy.CopyFrom(source);
    ExpectSame(copy, source);

    // The self-copy is compared with source, a separate Edited() result, because comparing self
    // with itself could never fail.
    CMaterial self = Edited();
    self.CopyFrom(self);
    ExpectSame(self, source);
}
