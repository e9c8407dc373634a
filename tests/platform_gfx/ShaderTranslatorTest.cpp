/*
 * Tests the shader translator end to end. Shader text is assembled into tokens, translated to a
 * GLSL body and run through ShaderHarness, and the value read back is compared with Direct3D's
 * results for each instruction, modifier and texture operation. Other tests cover streams that are
 * damaged or cut short, both at the translator and at the device through DrawTest. A final test
 * flips single bits of assembled tokens and requires every stream the validator accepts to
 * translate into GLSL that compiles and runs.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "DrawFixture.h"
#include "ShaderHarness.h"
#include "platform/gfx/vyxD3DX8.h"
#include "platform/gfx/vyxShaderAssembler.h"
#include "platform/gfx/vyxShaderTranslator.h"
#include "platform/gfx/vyxShaderValidator.h"

using namespace vyxPlatform::gfx;

namespace {

// A failed assembly is recorded as a non-fatal failure that shows the errors and the text, and the
// tokens gathered so far are still returned.
std::vector<DWORD> AssembleValid(const std::string& text) {
    std::vector<DWORD> tokens;
    std::string errors;
    EXPECT_TRUE(CShaderAssembler::Assemble(text.data(), text.size(), &tokens, &errors)) << errors << text;
    return tokens;
}

// Compares component by component, with the case text and the index in each failure message.
void ExpectNear(const Vec4& actual, const Vec4& expected, float tolerance, const std::string& what) {
    for (int i = 0; i < 4; ++i) {
        const float e = expected[i], a = actual[i];
        // Huge expected values stand for Direct3D's infinities: any value past 1e37 of that sign.
        if (std::fabs(e) >= 1e37f) {
            // Multiplying by the expected sign turns both infinities into one check: for an
            // expected -FLT_MAX, a result of -3e38 gives 3e38 ≥ 1e37 and passes.
            EXPECT_GE(a * (e > 0 ? 1.0f : -1.0f), 1e37f) << what << " [" << i << "]";
        } else {
            EXPECT_NEAR(a, e, tolerance) << what << " [" << i << "]";
        }
    }
}

class ShaderTranslator : public ::testing::Test {
protected:
    ShaderHarness* harness = nullptr;

    // ASSERT ends the test early when no GL context could be made, so later steps never use a null
    // harness.
    void SetUp() override {
        std::string error;
        harness = ShaderHarness::Get(&error);
        ASSERT_NE(harness, nullptr) << error;
    }

    // Assembly, translation and the run each record non-fatal failures, so a failing step leaves
    // result as zeros and the comparison reports it as well.
    Vec4 RunVertex(const std::string& text, const std::vector<Vec4>& inputs, const std::vector<Vec4>& constants,
                   const std::string& output) {
        const std::vector<DWORD> tokens = AssembleValid(text);
        std::string body, error;
        EXPECT_TRUE(CShaderTranslator::TranslateVertex(tokens.data(), tokens.size(), &body, &error)) << error;
        Vec4 result{};
        EXPECT_TRUE(harness->RunVertex(body, inputs, constants, output, &result, &error)) << error;
        return result;
    }

    // The same texture kinds go to the translator and to the harness, so the sampler declarations
    // match the vyx_SampleN calls in the body.
    Vec4 RunPixel(const std::string& text, const PixelInputs& inputs) {
        const std::vector<DWORD> tokens = AssembleValid(text);
        TextureKind kinds[4];
        for (int i = 0; i < 4; ++i) kinds[i] = inputs.textures[i].kind;
        std::string body, error;
        EXPECT_TRUE(CShaderTranslator::TranslatePixel(tokens.data(), tokens.size(), kinds, &body, &error)) << error;
        Vec4 result{};
        EXPECT_TRUE(harness->RunPixel(body, inputs, &result, &error)) << error;
        return result;
    }
};

struct VertexCase {
    const char* text;        // after "vs.1.1"
    const char* output;      // what is read back
    Vec4 expected;
};

// Builds a 2D stage texture from texels given row by row, top row first.
HarnessTexture Picture(int width, int height, std::vector<Vec4> texels) {
    HarnessTexture t;
    t.kind = TextureKind::Tex2D;
    t.width = width;
    t.height = height;
    t.texels = std::move(texels);
    return t;
}

}  // namespace

// Inputs v0 = (1, 2, 3, 4), v1 = (-0.5, 0.25, 2, 0), v2 = (0, 0, 0, 0);
// constants c0 = (0, 0.5, -4, 2), c1 = (1, -1, 8, 0.25), c2..c5 rows of a matrix, c9 = (9, 9, 9, 9).
TEST_F(ShaderTranslator, VertexInstructionsComputeDirect3DResults) {
    const std::vector<Vec4> inputs = {{1, 2, 3, 4}, {-0.5f, 0.25f, 2, 0}, {0, 0, 0, 0}};
    const std::vector<Vec4> constants = {{0, 0.5f, -4, 2},  {1, -1, 8, 0.25f}, {1, 0, 0, 1},   {0, 2, 0, 0},
                                         {0, 0, 3, 0},      {1, 1, 1, 1},      {0, 0, 0, 0},   {0, 0, 0, 0},
                                         {0, 0, 0, 0},      {9, 9, 9, 9}};
    // FLT_MAX stands for an infinite result, which ExpectNear accepts as any value past 1e37 with
    // the same sign.
    const float big = FLT_MAX;
    // Worked values: add r0, v0, -v1.yxwz reads v1.yxwz = (0.25,-0.5,0,2), giving (0.75,2.5,3,2);
    // dp3 gives 1*1 + 2*-1 + 3*8 = 23; rsq c0.z takes |-4|, so the result is 0.5; logp of 3 gives
    // exponent 1, mantissa 1.5 and log2 3 ≈ 1.585. With a0 loaded from -0.5, a0 = -1 and c[a0.x +
    // 10] is c9; with a0 loaded from 2, c[a0.x + 1] is c3.
    const VertexCase cases[] = {
        {"mov oD0, v0", "vyx_oD0", {1, 2, 3, 4}},
        {"add r0, v0, -v1.yxwz\nmov oT0, r0", "vyx_oT[0]", {0.75f, 2.5f, 3, 2}},
        {"sub oT1, v0.x, c1", "vyx_oT[1]", {0, 2, -7, 0.75f}},
        {"mul oT2, v0, c0.wzyx", "vyx_oT[2]", {2, -8, 1.5f, 0}},
        {"mad oT3, v0, c1, -v1", "vyx_oT[3]", {1.5f, -2.25f, 22, 1}},
        {"dp3 oT4, v0, c1", "vyx_oT[4]", {23, 23, 23, 23}},
        {"dp4 oT5, v0, c1", "vyx_oT[5]", {24, 24, 24, 24}},
        {"min oT6, v0, c1\n", "vyx_oT[6]", {1, -1, 3, 0.25f}},
        {"max oT7, v0, c1\n", "vyx_oT[7]", {1, 2, 8, 4}},
        {"slt oD1, v1, c0", "vyx_oD1", {1, 1, 0, 1}},
        {"sge oD1, v1, c0", "vyx_oD1", {0, 0, 1, 0}},
        // Scalar instructions read the last component of the swizzle, .w unless one is named.
        {"rcp oD0, v0", "vyx_oD0", {0.25f, 0.25f, 0.25f, 0.25f}},
        {"rcp oD0, c0.x", "vyx_oD0", {big, big, big, big}},
        {"rsq oD0, c0.z", "vyx_oD0", {0.5f, 0.5f, 0.5f, 0.5f}},
        {"rsq oD0, v2.x", "vyx_oD0", {big, big, big, big}},
        {"exp oD0, c0.w", "vyx_oD0", {4, 4, 4, 4}},
        {"log oD0, c1.z", "vyx_oD0", {3, 3, 3, 3}},
        {"log oD0, -c1.z", "vyx_oD0", {3, 3, 3, 3}},
        {"log oD0, v2.x", "vyx_oD0", {-big, -big, -big, -big}},
        {"expp oD0, v1.z", "vyx_oD0", {4, 0, 4, 1}},
        {"expp oD0, -v1.x", "vyx_oD0", {1, 0.5f, 1.41421356f, 1}},
        {"logp oD0, c0.z", "vyx_oD0", {2, 1, 2, 1}},
        {"logp oD0, v0.z", "vyx_oD0", {1, 1.5f, 1.5849625f, 1}},
        {"logp oD0, v2", "vyx_oD0", {-big, 1, -big, 1}},
        // z of the partial forms keeps the top 15 bits of the mantissa.
        {"expp oD0, c1.w", "vyx_oD0", {1, 0.25f, 1.18920708f, 1}},
        {"logp oD0, c1.w", "vyx_oD0", {-2, 1, -2, 1}},
        {"frc oD0, -c1.w", "vyx_oD0", {0.75f, 0.75f, 0.75f, 0.75f}},
        {"dst oD0, v0, c1", "vyx_oD0", {1, -2, 3, 0.25f}},
        {"m4x4 oPos, v0, c2", "vyx_oPos", {5, 4, 9, 10}},
        {"mov r1, c9\nm4x3 r1, v0, c2\nmov oPos, r1", "vyx_oPos", {5, 4, 9, 9}},
        {"mov r1, c9\nm3x4 r1, v0, c2\nmov oPos, r1", "vyx_oPos", {1, 4, 9, 6}},
        {"mov r1, c9\nm3x3 r1.xyz, v0, c2\nmov oPos, r1", "vyx_oPos", {1, 4, 9, 9}},
        {"mov r1, c9\nm3x2 r1, v0, c2\nmov oPos, r1", "vyx_oPos", {1, 4, 9, 9}},
        {"mov r2, c9\nmov r2.yw, v0\nmov oD0, r2", "vyx_oD0", {9, 2, 9, 4}},
        {"mov oFog, c1.w", "vec4(vyx_oFog)", {0.25f, 0.25f, 0.25f, 0.25f}},
        {"mov oPts, c0.w", "vec4(vyx_oPts)", {2, 2, 2, 2}},
        {"mov oPts.y, c0.w", "vec4(vyx_oPts)", {1, 1, 1, 1}},   // only x reaches a scalar output
        // a0 loads round toward minus infinity; reads outside the constants give 0.
        {"mov a0.x, v1.z\nmov oD0, c[a0.x + 1]", "vyx_oD0", {0, 2, 0, 0}},
        {"mov a0.x, v1.x\nmov oD0, c[a0.x + 10]", "vyx_oD0", {9, 9, 9, 9}},
        {"mov a0.x, v1.x\nmov oD0, c[a0.x]", "vyx_oD0", {0, 0, 0, 0}},
        {"mov a0.x, v1.x\nm4x4 oD0, v0, c[a0.x + 3]", "vyx_oD0", {5, 4, 9, 10}},
        {"def c9, 0.5, 0.25, 0.125, 1\nmov oD0, c9", "vyx_oD0", {0.5f, 0.25f, 0.125f, 1}},
        {"def c4, -1, -2, -3, -4\nmov a0.x, v0.w\nmov oD0, c[a0.x]", "vyx_oD0", {-1, -2, -3, -4}},
    };
    for (const VertexCase& c : cases) {
        // Each case gets the vs.1.1 header and a closing newline, runs against the same inputs and
        // constants, and uses its text as the failure label.
        const Vec4 result = RunVertex(std::string("vs.1.1\n") + c.text + "\n", inputs, constants, c.output);
        ExpectNear(result, c.expected, 1e-4f, c.text);
    }
}

TEST_F(ShaderTranslator, PartialPrecisionFormsDropTheLowMantissaBits) {
    for (const float w : {0.1f, 0.3f, 1.7f, 5.55f}) {
        const Vec4 expp = RunVertex("vs.1.0\nexpp oD0, v0.x\n", {{w, 0, 0, 0}}, {}, "vyx_oD0");
        const Vec4 logp = RunVertex("vs.1.0\nlogp oD0, v0.x\n", {{w, 0, 0, 0}}, {}, "vyx_oD0");
        std::uint32_t bits[2];
        std::memcpy(&bits[0], &expp[2], 4);
        std::memcpy(&bits[1], &logp[2], 4);
        // The low 8 bits of z are zero in both results: a 23-bit mantissa that keeps only its top
        // 15 bits.
        EXPECT_EQ(bits[0] & 0xFF, 0u) << w;
        EXPECT_EQ(bits[1] & 0xFF, 0u) << w;
        // The tolerance is relative to the result because the dropped bits cost up to about 2^-15
        // of its size.
        EXPECT_NEAR(expp[2], std::exp2(w), std::exp2(w) * 1e-4f) << w;
        EXPECT_NEAR(logp[2], std::log2(w), 1e-4f) << w;
        // The full forms keep every bit.
        const Vec4 full = RunVertex("vs.1.0\nexp oD0, v0.x\n", {{w, 0, 0, 0}}, {}, "vyx_oD0");
        // The full exp is held to a relative error of 1e-6, much tighter than the partial form
        // allows.
        EXPECT_NEAR(full[0], std::exp2(w), std::exp2(w) * 1e-6f) << w;
    }
}

TEST_F(ShaderTranslator, LitFollowsDirect3DsRules) {
    const struct {
        Vec4 input;
        Vec4 expected;
    } cases[] = {
        {{0.5f, 0.5f, 0, 2}, {1, 0.5f, 0.25f, 1}},
        {{-0.5f, 0.5f, 0, 2}, {1, 0, 0, 1}},                     // facing away: no diffuse, no specular
        {{0.5f, -0.5f, 0, 2}, {1, 0.5f, 0, 1}},                  // no specular below the horizon
        {{0.25f, 0.5f, 0, 200}, {1, 0.25f, std::pow(0.5f, 127.9961f), 1}},   // power clamped
    };
    for (const auto& c : cases) {
        const Vec4 result = RunVertex("vs.1.0\nlit oD0, v0\n", {c.input}, {}, "vyx_oD0");
        ExpectNear(result, c.expected, 1e-6f, "lit");
    }
}

TEST_F(ShaderTranslator, VertexShaderOfTheCausticsKind) {
    // Position through c4-c7 (transposed), a texture coordinate animated by c24, a diffuse term.
    const char* text =
        "vs.1.1\n"
        "dp4 oPos.x, v0, c4\n"
        "dp4 oPos.y, v0, c5\n"
        "dp4 oPos.z, v0, c6\n"
        "dp4 oPos.w, v0, c7\n"
        "mul r0.xy, v0.xz, c24.xy\n"
        "add oT0.xy, r0.xy, c24.zw\n"
        "dp3 r1.x, v1, -c19\n"
        "max r1.x, r1.x, c0.x\n"
        "mul oD0, r1.x, c21\n";
    // Only c4..c7, c19, c21 and c24 matter; c0 stays zero and acts as the floor in max.
    std::vector<Vec4> constants(25, Vec4{0, 0, 0, 0});
    constants[4] = {2, 0, 0, 0};
    constants[5] = {0, 2, 0, 0};
    constants[6] = {0, 0, 1, 0.5f};
    constants[7] = {0, 0, 0, 1};
    constants[19] = {0, -1, 0, 0};
    constants[21] = {0.35f, 0.35f, 0.35f, 0.35f};
    constants[24] = {0.0007f, 0.0007f, 0.125f, 0.1f};
    const std::vector<Vec4> inputs = {{100, 5, 200, 1}, {0, 1, 0, 0}};
    // Rows applied to v0 (100,5,200,1): 2*100 = 200, 2*5 = 10, 200 + 0.5*1 = 200.5, and 1.
    ExpectNear(RunVertex(text, inputs, constants, "vyx_oPos"), {200, 10, 200.5f, 1}, 1e-3f, "position");
    // (100,200) * 0.0007 + (0.125,0.1) = (0.195,0.24); z and w are unwritten and keep the defaults
    // 0 and 1.
    ExpectNear(RunVertex(text, inputs, constants, "vyx_oT[0]"), {0.195f, 0.24f, 0, 1}, 1e-5f, "coordinate");
    // v1 · -c19 = (0,1,0)·(0,1,0) = 1, which max keeps, and 1 * c21 gives 0.35 in every channel.
    ExpectNear(RunVertex(text, inputs, constants, "vyx_oD0"), {0.35f, 0.35f, 0.35f, 0.35f}, 1e-6f, "diffuse");
}

struct PixelCase {
    const char* text;   // after "ps.1.1"
    Vec4 expected;
};

// d0 = (0.8, 0.4, 0.2, 0.6), d1 = (0.1, 0.2, 0.3, 0.9); c0 = (0.5, 0.25, 1, 0.75), c1 = (2, -3, 0.5, -0.5)
// (read as clamped to -1..1), t0 = texcoord (0.25, 0.5, 0.75, 2).
TEST_F(ShaderTranslator, PixelArithmeticAndModifiers) {
    PixelInputs in;
    in.d0 = {0.8f, 0.4f, 0.2f, 0.6f};
    in.d1 = {0.1f, 0.2f, 0.3f, 0.9f};
    in.constants[0] = {0.5f, 0.25f, 1, 0.75f};
    in.constants[1] = {2, -3, 0.5f, -0.5f};
    in.t[0] = {0.25f, 0.5f, 0.75f, 2};
    // Worked values: add v0, c0 gives (1.3,0.65,1.2,1.35), clamped to (1,0.65,1,1). sub -c1, v0
    // uses c1 clamped to (1,-1,0.5,-0.5), giving (-1.8,0.6,-0.7,-0.1), and x clamps to -1. lrp
    // gives 0.5*0.8 + 0.5*0.1 = 0.45. cnd picks v0 when r0.a = 0.75 is above 0.5 and v1 when it is
    // 0.3. The co-issued mov reads the old r0.b = 1, not v1.b. def c2.y = -2 acts as -1, so the
    // sum is -0.6.
    const PixelCase cases[] = {
        {"mov r0, v0", {0.8f, 0.4f, 0.2f, 0.6f}},
        {"add r0, v0, v1", {0.9f, 0.6f, 0.5f, 1}},                 // alpha clamped at 1
        {"add r0, v0, c0\n", {1, 0.65f, 1, 1}},
        {"sub r0, v1, v0", {-0.7f, -0.2f, 0.1f, 0.3f}},
        {"sub r0, -c1, v0", {-1, 0.6f, -0.7f, -0.1f}},             // c1 reads as (1, -1, 0.5, -0.5)
        {"mul r0, v0, c0", {0.4f, 0.1f, 0.2f, 0.45f}},
        {"mad r0, v0, c0, v1", {0.5f, 0.3f, 0.5f, 1}},
        {"dp3 r0, v0, c0", {0.7f, 0.7f, 0.7f, 0.7f}},
        {"lrp r0, c0, v0, v1", {0.45f, 0.25f, 0.2f, 0.675f}},
        {"mov r0, v0.a", {0.6f, 0.6f, 0.6f, 0.6f}},
        {"mov r0, v1.b", {0.3f, 0.3f, 0.3f, 0.3f}},
        {"mov r0, v0_bias", {0.3f, -0.1f, -0.3f, 0.1f}},
        {"mov r0, -v0_bias", {-0.3f, 0.1f, 0.3f, -0.1f}},
        {"mov r0, v0_bx2", {0.6f, -0.2f, -0.6f, 0.2f}},
        {"mov r0, -v0_bx2", {-0.6f, 0.2f, 0.6f, -0.2f}},
        {"mov r0, 1-v0", {0.2f, 0.6f, 0.8f, 0.4f}},
        {"mov r0, 1 - v0.a", {0.4f, 0.4f, 0.4f, 0.4f}},
        {"mov_x2 r0, v0", {1, 0.8f, 0.4f, 1}},
        {"mov_x4 r0, -v1", {-0.4f, -0.8f, -1, -1}},
        {"mov_d2 r0, v0", {0.4f, 0.2f, 0.1f, 0.3f}},
        {"sub_sat r0, v1, v0", {0, 0, 0.1f, 0.3f}},
        {"sub_x2_sat r0, v0, v1", {1, 0.4f, 0, 0}},
        {"mov r0, c0\nmov r0.rgb, v1", {0.1f, 0.2f, 0.3f, 0.75f}},
        {"mov r0, c0\nmov r0.a, v1", {0.5f, 0.25f, 1, 0.9f}},
        {"mov r0, c0\ncnd r0, r0.a, v0, v1", {0.8f, 0.4f, 0.2f, 0.6f}},
        {"mov_d2 r0, v0\ncnd r0, r0.a, v0, v1", {0.1f, 0.2f, 0.3f, 0.9f}},
        // A co-issued pair reads its sources before either half writes.
        {"mov r0, c0\nmov r0.rgb, v1\n+mov r0.a, r0.b", {0.1f, 0.2f, 0.3f, 1}},
        {"texcoord t0\nmov r0, t0", {0.25f, 0.5f, 0.75f, 1}},
        {"def c2, 0.5, -2, 0, 1\nadd r0, c2, v0", {1, -0.6f, 0.2f, 1}},
        {"mov r1, v0\nmul r0, r1, r1", {0.64f, 0.16f, 0.04f, 0.36f}},
    };
    for (const PixelCase& c : cases) {
        // Each case gets the ps.1.1 header and runs against the same inputs.
        ExpectNear(RunPixel(std::string("ps.1.1\n") + c.text + "\n", in), c.expected, 1e-5f, c.text);
    }
}

TEST_F(ShaderTranslator, TexcoordClampsAndTexkillDiscards) {
    PixelInputs in;
    in.t[1] = {1.5f, 0.25f, -1, 7};
    // texcoord clamps each component of t1 to 0..1, so (1.5,0.25,-1,7) reads as (1,0.25,0,1).
    ExpectNear(RunPixel("ps.1.0\ntexcoord t1\nmov r0, t1\n", in), {1, 0.25f, 0, 1}, 1e-6f, "texcoord");
    in.t[0] = {0.5f, 0.5f, 0.5f, -1};   // w does not count
    // The constants are left at zero, so a kept pixel reads c0 = (0,0,0,0).
    ExpectNear(RunPixel("ps.1.1\ntexkill t0\nmov r0, c0\n", in), {0, 0, 0, 0}, 0, "kept");
    in.t[0] = {0.5f, -0.01f, 0.5f, 1};
    // A negative y among x, y and z discards the pixel, so every channel keeps the harness's clear
    // value.
    ExpectNear(RunPixel("ps.1.1\ntexkill t0\nmov r0, c0\n", in), {kDiscarded, kDiscarded, kDiscarded, kDiscarded}, 0,
               "discarded");
}

TEST_F(ShaderTranslator, TextureInstructionsAddressTheirStages) {
    const Vec4 red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, white{1, 1, 1, 0.5f};
    PixelInputs in;
    // Stage 1: 2x2 with rows top-down: red green / blue white.
    in.textures[1] = Picture(2, 2, {red, green, blue, white});
    in.t[1] = {0.75f, 0.25f, 0, 1};
    // (0.75,0.25) lies in column 1 of the top row, which is green; (0.25,0.75) lies in column 0 of
    // the bottom row, which is blue.
    ExpectNear(RunPixel("ps.1.1\ntex t1\nmov r0, t1\n", in), green, 1e-6f, "tex");
    in.t[1] = {0.25f, 0.75f, 0, 1};
    ExpectNear(RunPixel("ps.1.1\ntex t1\nmov r0, t1\n", in), blue, 1e-6f, "tex bottom row");
    // A stage without a texture reads as opaque white.
    ExpectNear(RunPixel("ps.1.1\ntex t2\nmov r0, t2\n", in), {1, 1, 1, 1}, 1e-6f, "no texture");

    // texreg2ar reads (alpha, red) of the source as coordinates, texreg2gb (green, blue).
    in.textures[0] = Picture(1, 1, {{0.25f, 0.25f, 0.75f, 0.75f}});
    in.t[0] = {0.5f, 0.5f, 0, 1};
    // The source texel's (alpha, red) = (0.75,0.25) picks green, and its (green, blue) =
    // (0.25,0.75) picks blue.
    ExpectNear(RunPixel("ps.1.1\ntex t0\ntexreg2ar t1, t0\nmov r0, t1\n", in), green, 1e-6f, "texreg2ar");
    ExpectNear(RunPixel("ps.1.1\ntex t0\ntexreg2gb t1, t0\nmov r0, t1\n", in), blue, 1e-6f, "texreg2gb");

    // texm3x2: u = T1 . t0, v = T2 . t0 address stage 2.
    in.textures[2] = Picture(2, 2, {red, green, blue, white});
    in.textures[0] = Picture(1, 1, {{0.5f, 0.25f, 1, 1}});
    in.t[1] = {0.5f, 1, 0.25f, 0};    // u = 0.25 + 0.25 + 0.25 = 0.75
    in.t[2] = {1, 0, 0.25f, 0};       // v = 0.5 + 0.25 = 0.75
    ExpectNear(RunPixel("ps.1.1\ntex t0\ntexm3x2pad t1, t0\ntexm3x2tex t2, t0\nmov r0, t2\n", in), white, 1e-6f,
               "texm3x2tex");
    // u stays 0.75, so v = 0.25 selects the top-right texel.
    in.t[2] = {0, 0, 0.25f, 0};       // v = 0.25
    ExpectNear(RunPixel("ps.1.1\ntex t0\ntexm3x2pad t1, t0\ntexm3x2tex t2, t0\nmov r0, t2\n", in), green, 1e-6f,
               "texm3x2tex top");
}

TEST_F(ShaderTranslator, BumpInstructionsOffsetTheNextLookup) {
    const Vec4 red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, white{1, 1, 1, 1};
    PixelInputs in;
    in.textures[0] = Picture(1, 1, {{0.5f, 0, 0, 0}});
    in.textures[0].signedRG = true;   // (du, dv) = (0.5, 0) in -1..1
    in.textures[1] = Picture(2, 2, {red, green, blue, white});
    in.t[1] = {0.25f, 0.25f, 0, 1};
    in.bumpMatrix = {1, 0, 0, 1};
    const char* bem = "ps.1.1\ntex t0\ntexbem t1, t0\nmov r0, t1\n";
    // u = 0.25 + du 0.5 = 0.75 moves one column right to green; with a zero matrix the offset
    // vanishes and the lookup stays on red.
    ExpectNear(RunPixel(bem, in), green, 1e-6f, "texbem along u");
    // The matrix's first column takes du: (00, 01) = (0, 1) moves down instead.
    in.bumpMatrix = {0, 1, 1, 0};
    ExpectNear(RunPixel(bem, in), blue, 1e-6f, "texbem along v");
    in.bumpMatrix = {0, 0, 0, 0};
    ExpectNear(RunPixel(bem, in), red, 1e-6f, "texbem zero matrix");

    // texbeml scales by (blue * scale + offset); a signed RG texture reads blue as 0.
    in.bumpMatrix = {1, 0, 0, 1};
    in.bumpLuminance = {1, 0.5f};
    // Green times (0 * 1 + 0.5) gives (0,0.5,0,0.5); the looser tolerance allows for signed 8-bit
    // storage of the offset.
    ExpectNear(RunPixel("ps.1.1\ntex t0\ntexbeml t1, t0\nmov r0, t1\n", in), {0, 0.5f, 0, 0.5f}, 2e-3f, "texbeml");
}

TEST_F(ShaderTranslator, CubeLookupsThroughTexm3x3) {
    PixelInputs in;
    HarnessTexture cube;
    cube.kind = TextureKind::Cube;
    // +x, -x, +y, -y, +z, -z
    cube.texels = {{1, 0, 0, 1}, {0.5f, 0, 0, 1}, {0, 1, 0, 1}, {0, 0.5f, 0, 1}, {0, 0, 1, 1}, {0, 0, 0.5f, 1}};
    in.textures[3] = cube;
    // The source: a normal map texel of (0, 0, 1) stored biased, read with _bx2.
    in.textures[0] = Picture(1, 1, {{0.5f, 0.5f, 1, 1}});
    // Rows of the matrix: identity, with the eye vector in the w components (vspec).
    in.t[1] = {1, 0, 0, 0};
    in.t[2] = {0, 1, 0, 0};
    in.t[3] = {0, 0, 1, 0};
    const std::string rows = "ps.1.1\ntex t0\ntexm3x3pad t1, t0_bx2\ntexm3x3pad t2, t0_bx2\n";
    // The texel (0.5,0.5,1) read with _bx2 is (0,0,1); the identity rows keep it, so the lookup
    // lands on the +z face, which is blue.
    ExpectNear(RunPixel(rows + "texm3x3tex t3, t0_bx2\nmov r0, t3\n", in), {0, 0, 1, 1}, 1e-6f, "normal +z");
    // Reflecting an eye vector (1, 0, 1) about (0, 0, 1) gives (-1, 0, 1): still +z; (2, 0, 1) → (-2, 0, 1): -x.
    in.constants[5] = {1, 0, 0.4f, 0};
    // Reflecting eye c5 = (1,0,0.4) about (0,0,1) gives 2*0.4*(0,0,1) - (1,0,0.4) = (-1,0,0.4),
    // whose largest axis is -x, the half-red face.
    ExpectNear(RunPixel(rows + "texm3x3spec t3, t0_bx2, c5\nmov r0, t3\n", in), {0.5f, 0, 0, 1}, 1e-6f, "spec");
    in.t[1].back() = 1;
    in.t[3].back() = 0.4f;
    ExpectNear(RunPixel(rows + "texm3x3vspec t3, t0_bx2\nmov r0, t3\n", in), {0.5f, 0, 0, 1}, 1e-6f, "vspec");
    in.t[1].back() = 0;
    in.t[2].back() = -1;
    in.t[3].back() = 0.4f;
    // The eye taken from the w components is now (0,-1,0.4); it reflects to (0,1,0.4), on the +y
    // face, which is green.
    ExpectNear(RunPixel(rows + "texm3x3vspec t3, t0_bx2\nmov r0, t3\n", in), {0, 1, 0, 1}, 1e-6f, "vspec +y");
}

TEST_F(ShaderTranslator, PixelShaderOfTheBumpLightingKind) {
    // A base texture lit by a normal map against the light in v0, with ambient, diffuse and specular
    // constants, as the scene's tangent-space pass does.
    const char* text =
        "ps.1.1\n"
        "tex t0\n"
        "tex t1\n"
        "dp3_sat r1, t1_bx2, v0_bx2\n"
        "mad r0.rgb, r1, c1, c0\n"
        "+mov r0.a, t0.a\n"
        "mul r0.rgb, r0, t0\n"
        "mad r0.rgb, r1.a, c2, r0\n";
    PixelInputs in;
    in.textures[0] = Picture(1, 1, {{0.5f, 0.5f, 0.5f, 0.25f}});
    in.textures[1] = Picture(1, 1, {{0.5f, 0.5f, 1, 1}});   // normal (0, 0, 1)
    in.d0 = {0.5f, 0.5f, 1, 0};                              // light (0, 0, 1)
    in.constants[0] = {0.3f, 0.3f, 0.3f, 0};
    in.constants[1] = {1, 1, 1, 0};
    in.constants[2] = {0.5f, 0.5f, 0.6f, 0};
    // r1 = 1; r0.rgb = (1 * 1 + 0.3) clamped to 1, times 0.5, plus 0.5/0.6 specular.
    ExpectNear(RunPixel(text, in), {1, 1, 1, 0.25f}, 1e-5f, "lit");
    in.d0 = {0.5f, 0.5f, 0.5f, 0};                           // light at right angles: r1 = 0
    // v0 with _bx2 is (0,0,0), so r1 = 0 and r0.rgb = 0.3 * 0.5 = 0.15 with no specular; alpha
    // stays t0.a = 0.25.
    ExpectNear(RunPixel(text, in), {0.15f, 0.15f, 0.15f, 0.25f}, 1e-5f, "unlit");
}

TEST_F(ShaderTranslator, GreyPixelShaderKeepsTheDiffuseAlpha) {
    const char* text =
        "ps.1.1\n"
        "def c0, 0.3, 0.59, 0.11, 0\n"
        "tex t0\n"
        "dp3 r0.rgb, t0, c0\n"
        "+mov r0.a, v0.a\n";
    PixelInputs in;
    in.textures[0] = Picture(1, 1, {{1, 0.5f, 0, 1}});
    in.d0 = {1, 1, 1, 0.25f};
    // 0.3*1 + 0.59*0.5 + 0.11*0 = 0.595 in rgb, and the co-issued mov takes alpha 0.25 from v0.
    ExpectNear(RunPixel(text, in), {0.595f, 0.595f, 0.595f, 0.25f}, 1e-5f, "grey");
}

TEST_F(ShaderTranslator, TangentSpaceLightVectorOfTheVs10Kind) {
    // The light direction brought into the vertex's tangent frame, normalised and biased into a colour.
    const char* text =
        "vs.1.0\n"
        "m4x4 oPos, v0, c0\n"
        "add r0, c4, -v0\n"
        "dp3 r1.x, r0, v3\n"
        "dp3 r1.y, r0, v4\n"
        "dp3 r1.z, r0, v1\n"
        "dp3 r1.w, r1, r1\n"
        "rsq r1.w, r1.w\n"
        "mul r1, r1, r1.w\n"
        "mad oD0, r1, c5, c5\n"
        "mov oT0.xy, v2\n";
    // Position (0, 0, 0), normal +y, tangent +x, binormal +z; light at (0, 10, 10).
    const std::vector<Vec4> inputs = {{0, 0, 0, 1}, {0, 1, 0, 0}, {0.25f, 0.75f, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
    std::vector<Vec4> constants = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 10, 10, 1},
                                   {0.5f, 0.5f, 0.5f, 0.5f}};
    const float s = 0.5f / std::sqrt(2.0f);
    // r0 = (0,10,10,1) projects to (0,10,10); its squared length is 200, so r1 becomes
    // (0,1/√2,1/√2,1/200). Then r1 * 0.5 + 0.5 = (0.5, 0.5+s, 0.5+s, 0.5025).
    ExpectNear(RunVertex(text, inputs, constants, "vyx_oD0"), {0.5f, 0.5f + s, 0.5f + s, 0.5025f}, 1e-5f, "light");
    // Only oT0.xy is written; z and w keep the harness defaults 0 and 1, so the match must be
    // exact.
    ExpectNear(RunVertex(text, inputs, constants, "vyx_oT[0]"), {0.25f, 0.75f, 0, 1}, 0, "coordinates");
}

TEST(ShaderTranslatorStreams, DamagedStreamsGiveAnError) {
    std::string body, error;
    const DWORD noEnd[] = {0xFFFE0101u, 0x00000999u, 0xFFFF};
    // Each refusal must also leave a message in error; a null pointer and a stream of the wrong
    // kind are both refused.
    EXPECT_FALSE(CShaderTranslator::TranslateVertex(noEnd, std::size(noEnd), &body, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(CShaderTranslator::TranslateVertex(nullptr, 4, &body, &error));
    const DWORD pixel[] = {0xFFFF0101u, 0xFFFF};
    EXPECT_FALSE(CShaderTranslator::TranslateVertex(pixel, std::size(pixel), &body, &error));
    const TextureKind kinds[4] = {};
    // An empty pixel stream still translates and defines vyx_PixelMain, which RunPixel's main
    // calls.
    EXPECT_TRUE(CShaderTranslator::TranslatePixel(pixel, std::size(pixel), kinds, &body, &error)) << error;
    EXPECT_NE(body.find("vec4 vyx_PixelMain()"), std::string::npos);
    const DWORD vertex[] = {0xFFFE0100u, 0xFFFF};
    EXPECT_FALSE(CShaderTranslator::TranslatePixel(vertex, std::size(vertex), kinds, &body, &error));
}

// The end token's value may stand inside a comment or a constant, so only the stream's length tells
// where its memory ends: nothing past it is read, whatever lies there.
TEST(ShaderTranslatorStreams, NothingPastTheGivenLengthIsRead) {
    struct Case {
        const char* what;
        std::vector<DWORD> tokens;  // the stream as given, then tokens past its length
        std::size_t length;
        const char* error;
    } cases[] = {
        // A comment of 3 tokens swallows the end token; the next end token lies past the length.
        {"comment longer than the stream", {0xFFFE0101u, 0x0003FFFEu, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 3,
         "comment runs past the end"},
        // def c0 with its four values cut after two; an end token follows in memory only.
        {"def cut short", {0xFFFE0101u, 0x00000051u, 0xA00F0000u, 0x3F800000u, 0x0000FFFFu, 0, 0, 0xFFFF}, 5,
         "instruction runs past the end"},
    };
    for (const Case& c : cases) {
        std::string body, error;
        // Cut to `length` tokens, the stream must fail with the expected message even though an
        // end token follows in memory.
        EXPECT_FALSE(CShaderTranslator::TranslateVertex(c.tokens.data(), c.length, &body, &error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        // The whole memory holds a stream that decodes.
        EXPECT_TRUE(CShaderTranslator::TranslateVertex(c.tokens.data(), c.tokens.size(), &body, &error))
            << c.what << ": " << error;
    }
}

// Through the device: assembled text, CreateVertexShader/CreatePixelShader, constants, a draw.
namespace {

// Laid out to match kClipDeclaration: position into v0, colour into v1, coordinates into v2.
struct ClipVertex {
    float x, y, z;
    D3DCOLOR colour;
    float u, v;
};

class ShaderDraw : public DrawTest {
protected:
    // Assembles with D3DX, reports any error text as a failure, and creates the shader on the
    // device. Returns 0 when nothing was assembled; otherwise returns the handle, which stays 0 if
    // creation failed.
    DWORD Shader(const std::string& text, bool pixel, const DWORD* declaration = nullptr) {
        ID3DXBuffer* code = nullptr;
        ID3DXBuffer* errors = nullptr;
        EXPECT_EQ(D3DXAssembleShader(text.data(), static_cast<UINT>(text.size()), 0, nullptr, &code, &errors), D3D_OK);
        if (errors) {
            ADD_FAILURE() << static_cast<const char*>(errors->GetBufferPointer());
            errors->Release();
        }
        if (!code) return 0;
        DWORD handle = 0;
        const auto* tokens = static_cast<const DWORD*>(code->GetBufferPointer());
        EXPECT_EQ(pixel ? device->CreatePixelShader(tokens, &handle, code->GetBufferSize())
                        : device->CreateVertexShader(declaration, tokens, &handle, 0, code->GetBufferSize()),
                  D3D_OK);
        code->Release();
        return handle;
    }

    // The whole target in clip space, one colour, texture coordinates 0..1 from the top left.
    HRESULT ClipQuad(D3DCOLOR colour) {
        // Fan order runs clockwise from the top left, with v running down, so v = 0 is the top row
        // of the texture.
        const ClipVertex quad[4] = {{-1, 1, 0.5f, colour, 0, 0},
                                    {1, 1, 0.5f, colour, 1, 0},
                                    {1, -1, 0.5f, colour, 1, 1},
                                    {-1, -1, 0.5f, colour, 0, 1}};
        return device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ClipVertex));
    }
};

const DWORD kClipDeclaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_D3DCOLOR),
                              D3DVSD_REG(2, D3DVSDT_FLOAT2), D3DVSD_END()};

}  // namespace

TEST_F(ShaderDraw, AssembledShadersDrawThroughTheDevice) {
    const DWORD vs = Shader("vs.1.1\nm4x4 oPos, v0, c0\nmov oD0, v1\nmov oT0, v2\n", false, kClipDeclaration);
    const DWORD ps = Shader("ps.1.1\ndef c1, 0.5, 0.5, 0.5, 1\ntex t0\nmul r0, v0, c1\nadd r0.rgb, r0, t0\n", true);
    ASSERT_NE(vs, 0u);
    ASSERT_NE(ps, 0u);
    // With identity rows in c0..c3, m4x4 passes the clip position through unchanged.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_EQ(device->SetVertexShaderConstant(0, identity, 4), D3D_OK);
    // Left half dark blue, right half black.
    device->SetTexture(0, Texture(2, 1, [](UINT x, UINT) { return x == 0 ? D3DCOLOR_XRGB(0, 0, 64) : 0u; }));
    ASSERT_EQ(device->SetVertexShader(vs), D3D_OK);
    ASSERT_EQ(device->SetPixelShader(ps), D3D_OK);
    ASSERT_EQ(ClipQuad(D3DCOLOR_ARGB(0xFF, 200, 100, 40)), D3D_OK);
    // The colour (200,100,40) times 0.5 gives (100,50,20); the left texel adds blue 64 for 84, the
    // right texel adds nothing.
    EXPECT_TRUE(Near(Pixel(10, 20), D3DCOLOR_ARGB(0xFF, 100, 50, 84))) << Hex(Pixel(10, 20));
    EXPECT_TRUE(Near(Pixel(50, 20), D3DCOLOR_ARGB(0xFF, 100, 50, 20))) << Hex(Pixel(50, 20));
    // Fixed-function state is restored and both shaders are deleted, so later tests on the device
    // start clean.
    device->SetPixelShader(0);
    device->SetVertexShader(kScreenFvf);
    EXPECT_EQ(device->DeletePixelShader(ps), D3D_OK);
    EXPECT_EQ(device->DeleteVertexShader(vs), D3D_OK);
}

TEST_F(ShaderDraw, TexbemReadsTheDevicesBumpMatrix) {
    const DWORD vs = Shader("vs.1.1\nm4x4 oPos, v0, c0\nmov oT0, v2\nmov oT1, v2\n", false, kClipDeclaration);
    const DWORD ps = Shader("ps.1.1\ntex t0\ntexbem t1, t0\nmov r0, t1\n", true);
    ASSERT_NE(vs, 0u);
    ASSERT_NE(ps, 0u);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device->SetVertexShaderConstant(0, identity, 4);
    // (du, dv) = (64, 0) of 127 everywhere; a 2x2 picture red green / blue white.
    device->SetTexture(0, Texture(4, 4, [](UINT, UINT) { return 64u; }, D3DFMT_V8U8));
    const D3DCOLOR picture[4] = {D3DCOLOR_XRGB(255, 0, 0), D3DCOLOR_XRGB(0, 255, 0), D3DCOLOR_XRGB(0, 0, 255),
                                 D3DCOLOR_XRGB(255, 255, 255)};
    device->SetTexture(1, Texture(2, 2, [&](UINT x, UINT y) { return picture[y * 2 + x]; }));
    // Point filtering makes each lookup take exactly one texel, so pixels can be compared for
    // equality.
    for (DWORD stage : {0u, 1u}) {
        device->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_POINT);
        device->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    }
    // Bump matrix stage states take the float's bit pattern as a DWORD.
    const auto bits = [](float value) {
        DWORD out;
        std::memcpy(&out, &value, 4);
        return out;
    };
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    // The identity moves u by about a half: the left half reads the right texels and the right half
    // wraps round to the left ones.
    device->SetTextureStageState(1, D3DTSS_BUMPENVMAT00, bits(1.0f));
    device->SetTextureStageState(1, D3DTSS_BUMPENVMAT11, bits(1.0f));
    ASSERT_EQ(ClipQuad(0xFFFFFFFF), D3D_OK);
    EXPECT_EQ(Pixel(16, 12), picture[1]) << Hex(Pixel(16, 12));
    EXPECT_EQ(Pixel(48, 36), picture[2]) << Hex(Pixel(48, 36));
    // BUMPENVMAT01 takes du into v: the top row reads the bottom one.
    device->SetTextureStageState(1, D3DTSS_BUMPENVMAT00, bits(0.0f));
    device->SetTextureStageState(1, D3DTSS_BUMPENVMAT01, bits(1.0f));
    ASSERT_EQ(ClipQuad(0xFFFFFFFF), D3D_OK);
    EXPECT_EQ(Pixel(16, 12), picture[2]) << Hex(Pixel(16, 12));
    device->SetPixelShader(0);
    device->SetVertexShader(kScreenFvf);
    device->DeletePixelShader(ps);
    device->DeleteVertexShader(vs);
}

TEST_F(ShaderDraw, DamagedStreamsAreRefusedByTheDevice) {
    DWORD handle = 0;
    const DWORD unknown[] = {0xFFFF0101u, 0x00000999u, 0x800F0000, 0x0000FFFF};
    EXPECT_EQ(device->CreatePixelShader(unknown, &handle), D3DERR_INVALIDCALL);
    const DWORD vertexAsPixel[] = {0xFFFE0101u, 0x0000FFFF};
    EXPECT_EQ(device->CreatePixelShader(vertexAsPixel, &handle), D3DERR_INVALIDCALL);
    const DWORD badRegister[] = {0xFFFE0101u, 0x1, 0x800F0040, 0x90E40000, 0x0000FFFF};
    EXPECT_EQ(device->CreateVertexShader(kClipDeclaration, badRegister, &handle, 0), D3DERR_INVALIDCALL);
    // A comment that swallows the end token: within 12 bytes the stream has no end, in 16 it has.
    const DWORD swallowed[] = {0xFFFF0101u, 0x0001FFFEu, 0x0000FFFF, 0x0000FFFF};
    // The last argument is the length in bytes: 12 covers three tokens and 16 covers four.
    EXPECT_EQ(device->CreatePixelShader(swallowed, &handle, 12), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreatePixelShader(swallowed, &handle, 16), D3D_OK);
    // Each accepted shader is deleted so its handle does not outlive the test.
    EXPECT_EQ(device->DeletePixelShader(handle), D3D_OK);
    const DWORD vertexSwallowed[] = {0xFFFE0101u, 0x0001FFFEu, 0x0000FFFF, 0x0000FFFF};
    EXPECT_EQ(device->CreateVertexShader(kClipDeclaration, vertexSwallowed, &handle, 0, 12), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateVertexShader(kClipDeclaration, vertexSwallowed, &handle, 0, 16), D3D_OK);
    EXPECT_EQ(device->DeleteVertexShader(handle), D3D_OK);
}

// Whatever the validator lets through, the translator turns into GLSL that compiles: each token of
// two programs has single bits of its fields flipped (register numbers, masks, swizzles, modifiers).
TEST_F(ShaderTranslator, EveryStreamTheValidatorTakesCompiles) {
    const std::string programs[] = {
        "vs.1.1\ndef c5, 1, 2, 3, 4\nmov a0.x, v0.x\nm4x4 oPos, v0, c[a0.x + 4]\nm3x3 r1.xyz, v1, c8\n"
        "lit r2, r1\nlogp r3, r2.w\nexpp r4, -r3.y\nrcp r5.x, r4.z\nrsq r6, r5.x\nmad oD0, r6, c5, -r2\n"
        "dst oT0, r3, r4\nslt oT1.xy, r1, c3\nfrc oFog, r4.y\n",
        "ps.1.1\ndef c3, 1, 0, 0.5, -1\ntex t0\ntexm3x2pad t1, t0_bx2\ntexm3x2tex t2, t0_bx2\ntexcoord t3\n"
        "mul_x2_sat r0.rgb, 1-t2, -v0_bias.a\n+lrp r0.a, c3.b, t0, r1\ncnd r1, r0.a, t3, c2\n"
        "dp3_d2 r0, r1_bx2, v1\n",
    };
    // Single-bit masks at fixed bit positions, applied one at a time.
    const DWORD flips[] = {1u << 0, 1u << 1, 1u << 2, 1u << 16, 1u << 17, 1u << 19, 1u << 20, 1u << 21, 1u << 24,
                           1u << 25, 1u << 26, 1u << 28};
    int compiled = 0;
    for (const std::string& text : programs) {
        const std::vector<DWORD> good = AssembleValid(text);
        const bool vertex = text[0] == 'v';
        // The first and last tokens are never flipped.
        for (std::size_t at = 1; at + 1 < good.size(); ++at) {
            for (DWORD flip : flips) {
                std::vector<DWORD> tokens(good);
                tokens[at] ^= flip;
                SShaderProgram program;
                std::string error, body;
                // Streams the validator rejects are skipped; only accepted ones must translate and
                // run.
                if (!CShaderValidator::Decode(tokens.data(), tokens.size(),
                                              vertex ? ShaderKind::Vertex : ShaderKind::Pixel, &program, nullptr,
                                              &error)) {
                    continue;
                }
                Vec4 result{};
                PixelInputs inputs;
                // Stage 0 gets a 2D texture to match the kinds passed for pixel programs.
                inputs.textures[0] = Picture(1, 1, {{0.5f, 0.5f, 0.5f, 1}});
                if (vertex) {
                    // Only success of the harness run is checked; the value read back is not.
                    CShaderTranslator::TranslateVertex(program, &body);
                    EXPECT_TRUE(harness->RunVertex(body, {}, {}, "vyx_oPos", &result, &error)) << error;
                } else {
                    TextureKind kinds[4] = {TextureKind::Tex2D, TextureKind::None, TextureKind::None,
                                            TextureKind::None};
                    CShaderTranslator::TranslatePixel(program, kinds, &body);
                    EXPECT_TRUE(harness->RunPixel(body, inputs, &result, &error)) << error;
                }
                ++compiled;
            }
        }
    }
    // Requires more than 50 accepted variants, so the test cannot pass with the validator
    // rejecting almost everything.
    EXPECT_GT(compiled, 50);
}
