/*
 * Tests CShaderAssembler, which turns vs and ps 1.0 and 1.1 assembly text into Direct3D token
 * streams or per-line error messages. It also tests the D3DXAssembleShader and D3DXCreateBuffer
 * wrappers, which hand these out as ID3DXBuffer objects. CShaderValidator::Decode parses a token
 * stream of a given length back into SShaderProgram instructions. Output is checked token by
 * token, errors line by line, and the instruction-slot limits are probed. The decoder gets good,
 * hand-damaged and cut streams, and the last test requires every accepted cut of a program to
 * decode.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/vyxD3DX8.h"
#include "platform/gfx/vyxShaderAssembler.h"
#include "platform/gfx/vyxShaderValidator.h"

using namespace vyxPlatform::gfx;

namespace {

// Passes the messages out when asked and checks that success and an empty message always go
// together; the tokens are returned even when assembly fails.
std::vector<DWORD> Assemble(const std::string& text, std::string* errors = nullptr) {
    std::vector<DWORD> tokens;
    std::string messages;
    const bool ok = CShaderAssembler::Assemble(text.data(), text.size(), &tokens, &messages);
    if (errors) *errors = messages;
    EXPECT_EQ(ok, messages.empty()) << messages;
    return tokens;
}

// tokens holds the body expected between the version and end tokens; an empty list marks text the
// assembler must refuse.
struct TokenCase {
    const char* version;
    const char* text;
    std::vector<DWORD> tokens;
};

}  // namespace

TEST(ShaderAssembler, VersionsAndEndToken) {
    // vs gives the high half 0xFFFE and ps 0xFFFF, the version fills the low half, and each stream
    // ends with 0x0000FFFF; a missing final newline, upper case, leading spaces, ; and //
    // comments, blank lines and CRLF are all accepted.
    EXPECT_EQ(Assemble("vs.1.0\n"), (std::vector<DWORD>{0xFFFE0100u, 0x0000FFFFu}));
    EXPECT_EQ(Assemble("vs.1.1"), (std::vector<DWORD>{0xFFFE0101u, 0x0000FFFFu}));
    EXPECT_EQ(Assemble("  PS.1.0 ; pixel\n"), (std::vector<DWORD>{0xFFFF0100u, 0x0000FFFFu}));
    EXPECT_EQ(Assemble("// header\n\nps.1.1\r\n"), (std::vector<DWORD>{0xFFFF0101u, 0x0000FFFFu}));
}

TEST(ShaderAssembler, InstructionsBecomeDirect3DTokens) {
    // Worked examples: def stores its four numbers as IEEE floats (1.0 is 0x3F800000, -0.5 is
    // 0xBF000000) with an optional f suffix, c[a0.x + 5] and c[7 + a0.x] are both accepted, and a
    // leading + sets bit 0x40000000 on that instruction's opcode token.
    const TokenCase cases[] = {
        {"vs.1.1", "mov r0, v0", {0x00000001, 0x800F0000, 0x90E40000}},
        {"vs.1.1", "MOV R0, V0 ; upper case", {0x00000001, 0x800F0000, 0x90E40000}},
        {"vs.1.1", "add oPos.xy, -r1.yxzw, c[a0.x + 5]", {0x00000002, 0xC0030000, 0x81E10001, 0xA0E42005}},
        {"vs.1.1", "sub r3.w, c[ 7 + a0.x ], v15.x", {0x00000003, 0x80080003, 0xA0E42007, 0x90000000 | 15}},
        {"vs.1.1", "mov a0.x, r2.w", {0x00000001, 0xB0010000, 0x80FF0002}},
        {"vs.1.1", "mad oD1.xyz, v1, c[a0.x], r11.xy", {0x00000004, 0xD0070001, 0x90E40001, 0xA0E42000, 0x8054000B}},
        {"vs.1.1", "m4x4 oT3, v2, c4", {0x00000014, 0xE00F0003, 0x90E40002, 0xA0E40004}},
        {"vs.1.1", "m3x2 oT7.xy, v0, c93", {0x00000018, 0xE0030007, 0x90E40000, 0xA0E4005D}},
        {"vs.1.1", "mov oFog, r0.x", {0x00000001, 0xC00F0001, 0x80000000}},
        {"vs.1.1", "mov oPts.x, c0", {0x00000001, 0xC0010002, 0xA0E40000}},
        {"vs.1.1", "rcp r1.x, r0.w", {0x00000006, 0x80010001, 0x80FF0000}},
        {"vs.1.0", "expp r0, v0.z", {0x0000004E, 0x800F0000, 0x90AA0000}},
        {"vs.1.0", "logp r0, v0.z", {0x0000004F, 0x800F0000, 0x90AA0000}},
        {"vs.1.0", "nop", {0x00000000}},
        {"vs.1.1", "def c7, 1.0, -0.5, 0.25f, 2",
         {0x00000051, 0xA00F0007, 0x3F800000, 0xBF000000, 0x3E800000, 0x40000000}},
        {"ps.1.1", "tex t0", {0x00000042, 0xB00F0000}},
        {"ps.1.0", "texcoord t3", {0x00000040, 0xB00F0003}},
        {"ps.1.1", "texkill t2", {0x00000041, 0xB00F0002}},
        {"ps.1.1", "tex t0\ntexbem t1, t0", {0x42, 0xB00F0000, 0x43, 0xB00F0001, 0xB0E40000}},
        {"ps.1.1", "tex t0\ntexm3x2pad t1, t0_bx2\ntexm3x2tex t2, t0_bx2",
         {0x42, 0xB00F0000, 0x47, 0xB00F0001, 0xB4E40000, 0x48, 0xB00F0002, 0xB4E40000}},
        {"ps.1.1", "tex t0\ntexm3x3pad t1, t0\ntexm3x3pad t2, t0\ntexm3x3spec t3, t0, c5",
         {0x42, 0xB00F0000, 0x49, 0xB00F0001, 0xB0E40000, 0x49, 0xB00F0002, 0xB0E40000, 0x4C, 0xB00F0003,
          0xB0E40000, 0xA0E40005}},
        {"ps.1.1", "mul_x2_sat r0.rgb, t0_bx2, 1-v0.a", {0x00000005, 0x81170000, 0xB4E40000, 0x96FF0000}},
        {"ps.1.1", "mul r0.rgb, t0, v0\n+ mov_d2 r0.a, -c2_bias",
         {0x05, 0x80070000, 0xB0E40000, 0x90E40000, 0x40000001, 0x8F080000, 0xA3E40002}},
        {"ps.1.1", "mad_x4 r1, -t1_bx2, c0.b, r0_sat_bias", {}},   // refused: _sat is no source modifier
        {"ps.1.1", "cnd r0, r0.a, t0, -t1", {0x50, 0x800F0000, 0x80FF0000, 0xB0E40000, 0xB1E40001}},
        {"ps.1.1", "lrp r0, v1.a, c0, r1", {0x12, 0x800F0000, 0x90FF0001, 0xA0E40000, 0x80E40001}},
        {"ps.1.0", "def c7, 0, 1, -1, 0.5", {0x51, 0xA00F0007, 0x00000000, 0x3F800000, 0xBF800000, 0x3F000000}},
    };
    for (const TokenCase& c : cases) {
        std::string errors;
        std::vector<DWORD> tokens;
        // Each case gets its version line and a trailing newline, so the text is a whole shader.
        const std::string text = std::string(c.version) + "\n" + c.text + "\n";
        const bool ok = CShaderAssembler::Assemble(text.data(), text.size(), &tokens, &errors);
        if (c.tokens.empty()) {
            EXPECT_FALSE(ok) << c.text;
            continue;
        }
        ASSERT_TRUE(ok) << c.text << ": " << errors;
        // The first and last tokens, version and end, are cut off before comparing.
        const std::vector<DWORD> body(tokens.begin() + 1, tokens.end() - 1);
        EXPECT_EQ(body, c.tokens) << c.text;
    }
}

TEST(ShaderAssembler, ErrorsNameTheirLines) {
    struct ErrorCase {
        const char* text;
        const char* expected;   // the start of the error text
    };
    const ErrorCase cases[] = {
        {"vs.1.1\nmov r0, v0\nfoo r0, v0\n", "(3): error: unknown instruction 'foo'"},
        {"vs.1.1\nmov r12, v0\n", "(2): error: 'r12' cannot be written"},
        {"vs.1.1\n\nadd r0, v0\n", "(3): error: 'add' takes 3 operands"},
        {"vs.1.1\nmov r0, v16\n", "(2): error: 'v16' cannot be read here"},
        {"vs.1.1\nmov r0, c96\n", "(2): error: 'c96' cannot be read here"},
        {"vs.1.1\nm4x4 r0, v0, c93\n", "(2): error: 'c93' cannot be read here"},
        {"vs.1.1\nmov r0, q0\n", "(2): error: bad register 'q0'"},
        {"vs.1.1\nadd r0, c1, c2\n", "(2): error: an instruction reads one constant register at most"},
        {"vs.1.1\nmad r0, c[a0.x + 1], v0, c1\n", "(2): error: an instruction reads one constant register at most"},
        {"vs.1.1\nmov r0.xx, v0\n", "(2): error: bad write mask"},
        {"vs.1.1\nmov a0, r0\n", "(2): error: a0 is written only by 'mov a0.x'"},
        {"vs.1.1\nmov r0, r1_bx2\n", "(2): error: vertex shader sources take only negation"},
        {"vs.1.1\nmul_sat r0, r1, r2\n", "(2): error: vertex shaders have no instruction modifiers"},
        {"vs.1.1\nlrp r0, r1, r2, r3\n", "(2): error: 'lrp' is not a vs.1.1 instruction"},
        {"vs.1.0\ndef c0, 1, 2, 3, 4\n", "(2): error: 'def' needs vs.1.1"},
        {"vs.1.1\nmov r0, v0\ndef c0, 1, 2, 3, 4\n", "(3): error: 'def' must come before the instructions"},
        {"vs.1.1\ndef c0, 1, x, 3, 4\n", "(2): error: bad number 'x'"},
        {"ps.1.1\ndp4 r0, t0, t1\n", "(2): error: 'dp4' is not a ps.1.1 instruction"},
        {"ps.1.1\nrcp r0, t0\n", "(2): error: 'rcp' is not a ps.1.1 instruction"},
        {"ps.1.1\nmov r0, v0\ntex t0\n", "(3): error: texture instructions must come before arithmetic ones"},
        {"ps.1.1\nmov r2, v0\n", "(2): error: 'r2' cannot be written"},
        {"ps.1.1\nmov r0, c8\n", "(2): error: 'c8' cannot be read here"},
        {"ps.1.1\nmov r0, v2\n", "(2): error: 'v2' cannot be read here"},
        {"ps.1.1\nmov r0.xy, v0\n", "(2): error: pixel shader write masks are .rgba, .rgb and .a"},
        {"ps.1.1\nmov r0, v0.xy\n", "(2): error: pixel shader sources take only the .a (or .b) replicate"},
        {"ps.1.0\nmov r0, v0.b\n", "(2): error: pixel shader sources take only the .a (or .b) replicate"},
        {"ps.1.1\nmov r0, -1-v0\n", "(2): error: bad source modifiers"},
        {"ps.1.1\nmul_x8 r0, v0, v1\n", "(2): error: unknown instruction modifier '_x8'"},
        {"ps.1.1\ncnd r0, r1.a, v0, v1\n", "(2): error: cnd's condition must be r0.a"},
        {"ps.1.1\nmov r0, v0\n+mov r0.a, v1\n", "(3): error: a co-issued pair writes .rgb"},
        {"ps.1.1\nmov r0.rgb, v0\n+nop\n", "(3): error: 'nop' cannot be co-issued"},
        {"ps.1.1\ntex t0\ntex t0\n", "(3): error: t0 is written twice"},
        {"ps.1.1\ntexbem t1, t2\n", "(2): error: a texture instruction reads an earlier t register"},
        {"ps.1.1\ntex t0\ntexm3x2pad t1, t0\n", "(3): error: a texm3x sequence is left unfinished"},
        {"ps.1.1\ntex t0\ntexm3x2pad t1, t0\nmov r0, t0\n", "(4): error: a texm3x sequence is left unfinished"},
        {"ps.1.1\ntex t0\ntexm3x3tex t1, t0\n", "(3): error: a texm3x sequence starts with its pad"},
        {"ps.1.1\ntex t0\ntex t1\ntex t2\ntex t3\ntexkill t0\n", "(6): error: too many texture instructions"},
        {"ps.1.1\nmov r0, v0\nmov r0, v0\nmov r0, v0\nmov r0, v0\nmov r0, v0\nmov r0, v0\nmov r0, v0\n"
         "mov r0, v0\nmov r0, v0\n",
         "(10): error: too many arithmetic instructions"},
        {"mov r0, v0\n", "(1): error: the shader must begin with its version"},
        {"ps.1.4\nmov r0, v0\n", "(1): error: the shader must begin with its version"},
        {"vs.2.0\n", "(1): error: the shader must begin with its version"},
        {"", "(1): error: the shader has no version"},
        {"; only a comment\n", "(1): error: the shader has no version"},
    };
    for (const ErrorCase& c : cases) {
        std::vector<DWORD> tokens;
        std::string errors;
        // On every failure the token vector must be left empty.
        EXPECT_FALSE(CShaderAssembler::Assemble(c.text, std::strlen(c.text), &tokens, &errors)) << c.text;
        EXPECT_EQ(errors.substr(0, std::strlen(c.expected)), c.expected) << c.text;
        EXPECT_TRUE(tokens.empty());
    }
}

TEST(ShaderAssembler, EveryBadLineIsReported) {
    std::string errors;
    Assemble("vs.1.1\nmov r0, v0\nbad r0\nmov r0, v0\nmov r99, v0\n", &errors);
    EXPECT_EQ(errors, "(3): error: unknown instruction 'bad'\n(5): error: 'r99' cannot be written\n");
}

TEST(ShaderAssembler, VertexProgramsHold128InstructionSlots) {
    // m4x4 takes four slots: 32 of them fill the program, one more instruction is too many.
    std::string text = "vs.1.1\n";
    for (int i = 0; i < 32; ++i) text += "m4x4 r0, v0, c0\n";
    EXPECT_FALSE(Assemble(text).empty());
    std::string errors;
    Assemble(text + "mov oPos, r0\n", &errors);
    EXPECT_EQ(errors, "(34): error: more than 128 instruction slots\n");
}

TEST(ShaderAssembler, ThePixelLimitCountsACoIssuedPairOnce) {
    std::string text = "ps.1.1\n";
    for (int i = 0; i < 8; ++i) text += "mul r0.rgb, v0, v1\n+add r0.a, v0, v1\n";
    // Eight pairs are 16 instructions of four tokens each, giving 64 tokens plus the version and
    // end; counted once per pair they fit in 8 slots, where a ninth single instruction is refused.
    EXPECT_EQ(Assemble(text).size(), 2u + 8u * 8u);
}

TEST(ShaderAssembler, AssembleShaderHandsOutTokensOrErrorLines) {
    const char text[] = "vs.1.1\nmov oPos, v0\nGARBAGE PAST THE LENGTH";
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    // The length stops before the garbage, so only the first two lines are read; success leaves
    // errors null.
    ASSERT_EQ(D3DXAssembleShader(text, static_cast<UINT>(std::strlen("vs.1.1\nmov oPos, v0\n")), 0, nullptr, &code,
                                 &errors),
              D3D_OK);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(errors, nullptr);
    // The five tokens are the version, the mov opcode with its oPos destination and v0 source, and
    // the end.
    const std::vector<DWORD> expected = {0xFFFE0101u, 0x1, 0xC00F0000, 0x90E40000, 0x0000FFFFu};
    ASSERT_EQ(code->GetBufferSize(), expected.size() * sizeof(DWORD));
    EXPECT_EQ(std::memcmp(code->GetBufferPointer(), expected.data(), code->GetBufferSize()), 0);
    EXPECT_EQ(code->Release(), 0u);

    const char bad[] = "ps.1.1\ntex t0\nmov r0, t9\n";
    // code is preset to a non-null value so the test shows that failure writes null to it.
    code = reinterpret_cast<ID3DXBuffer*>(1);
    EXPECT_EQ(D3DXAssembleShader(bad, sizeof(bad) - 1, 0, nullptr, &code, &errors), D3DXERR_INVALIDDATA);
    EXPECT_EQ(code, nullptr);
    ASSERT_NE(errors, nullptr);
    // The error buffer holds the message as a NUL-terminated string.
    EXPECT_STREQ(static_cast<const char*>(errors->GetBufferPointer()), "(3): error: 't9' cannot be read here\n");
    errors->Release();

    // A missing file reads as empty text.
    EXPECT_EQ(D3DXAssembleShader("", 0, 0, nullptr, &code, nullptr), D3DXERR_INVALIDDATA);
    // With nowhere to put the code, or with null text and a nonzero length, the call is refused.
    EXPECT_EQ(D3DXAssembleShader(text, 5, 0, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXAssembleShader(nullptr, 5, 0, nullptr, &code, nullptr), D3DERR_INVALIDCALL);
}

TEST(ShaderAssembler, BuffersHoldTheirBytesUntilTheLastRelease) {
    ID3DXBuffer* buffer = nullptr;
    ASSERT_EQ(D3DXCreateBuffer(12, &buffer), D3D_OK);
    ASSERT_EQ(buffer->GetBufferSize(), 12u);
    const auto* bytes = static_cast<const unsigned char*>(buffer->GetBufferPointer());
    // New buffers are zero-filled; AddRef and Release return the new count, and 0 frees the bytes.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(bytes[i], 0);
    EXPECT_EQ(buffer->AddRef(), 2u);
    EXPECT_EQ(buffer->Release(), 1u);
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_EQ(D3DXCreateBuffer(4, nullptr), D3DERR_INVALIDCALL);
}

// Streams handed to the device: everything the assembler writes decodes back, and damage anywhere
// is refused without reading past the given length.
TEST(ShaderValidator, AssembledStreamsDecodeToTheirInstructions) {
    const std::vector<DWORD> tokens = Assemble(
        "ps.1.1\ndef c0, 1, 0, 0, 1\ntex t0\ntex t1\nmul_x2 r0.rgb, t0, c0\n+add_sat r0.a, t1.b, -v0_bias\n");
    SShaderProgram program;
    std::size_t count = 0;
    std::string error;
    // count receives the number of tokens read, version and end included, so a whole stream gives
    // its full size.
    ASSERT_TRUE(CShaderValidator::Decode(tokens.data(), tokens.size(), ShaderKind::Pixel, &program, &count, &error))
        << error;
    EXPECT_EQ(count, tokens.size());
    // def, the two tex, the mul and the co-issued add make 5 instructions, with def's constant
    // first.
    ASSERT_EQ(program.instructions.size(), 5u);
    EXPECT_EQ(program.instructions[0].constant[0], 1.0f);
    const SShaderInstruction& last = program.instructions[4];
    EXPECT_TRUE(last.coIssue);
    EXPECT_TRUE(last.dest.saturate);
    // t1.b puts component 2 in all four 2-bit selectors, 10101010 or 0xAA; -v0_bias decodes as the
    // negated bias modifier.
    EXPECT_EQ(last.sources[0].swizzle, 0xAAu);
    EXPECT_EQ(last.sources[1].modifier, static_cast<DWORD>(kSrcBiasNeg));
    // The wrong kind is refused.
    EXPECT_FALSE(CShaderValidator::Decode(tokens.data(), tokens.size(), ShaderKind::Vertex, &program, &count, &error));
}

TEST(ShaderValidator, DamagedStreamsAreRefused) {
    const std::vector<DWORD> good = Assemble("vs.1.1\nmov r0, v0\nmov oPos, r0\n");
    struct DamageCase {
        const char* what;
        std::vector<DWORD> tokens;
    };
    // Each case must fail and leave a message; 0x0010FFFE claims 16 comment words where only one
    // follows, and 0x03000001 claims three parameter tokens for a mov that has two.
    const std::vector<DamageCase> cases = {
        {"no end token", {good.begin(), good.end() - 1}},
        {"unknown opcode", {0xFFFE0101u, 0x0000003Fu, 0x800F0000, 0x90E40000, 0xFFFF}},
        {"parameter as instruction", {0xFFFE0101u, 0x800F0000, 0xFFFF}},
        {"missing parameter", {0xFFFE0101u, 0x1, 0x800F0000, 0xFFFF}},
        {"register out of range", {0xFFFE0101u, 0x1, 0x800F000C, 0x90E40000, 0xFFFF}},
        {"comment past the end", {0xFFFE0101u, 0x0010FFFEu, 0xFFFF}},
        {"wrong length", {0xFFFE0101u, 0x03000001u, 0x800F0000, 0x90E40000, 0xFFFF}},
        {"pixel version", {0xFFFF0101u, 0xFFFF}},
        {"version 2", {0xFFFE0200u, 0xFFFF}},
    };
    for (const DamageCase& c : cases) {
        SShaderProgram program;
        std::string error;
        EXPECT_FALSE(CShaderValidator::Decode(c.tokens.data(), c.tokens.size(), ShaderKind::Vertex, &program, nullptr,
                                              &error))
            << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // Comments are skipped, and a right length in the reserved bits is taken.
    const std::vector<DWORD> commented = {0xFFFE0101u, 0x0002FFFEu, 0x12345678, 0xFFFF, 0x02000001u,
                                          0x800F0000, 0x90E40000, 0xFFFF};
    SShaderProgram program;
    std::string error;
    std::size_t count = 0;
    // Worked: 0x0002FFFE skips the next two words, one of them 0xFFFF, and 0x02000001 gives the
    // mov its real two parameters, so all eight tokens are consumed.
    EXPECT_TRUE(CShaderValidator::Decode(commented.data(), commented.size(), ShaderKind::Vertex, &program, &count,
                                         &error))
        << error;
    EXPECT_EQ(count, commented.size());
}

TEST(ShaderValidator, NoCorruptionReadsPastTheStream) {
    const std::vector<DWORD> good = Assemble(
        "ps.1.1\ndef c1, 0.5, 0.5, 0.5, 1\ntex t0\ntexm3x3pad t1, t0_bx2\ntexm3x3pad t2, t0_bx2\n"
        "texm3x3vspec t3, t0_bx2\nmul r0.rgb, t3, c1\n+mov r0.a, v0\n");
    const DWORD replacements[] = {0, 0xFFFF, 0xFFFE, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x0FFFFFFE, 0x40000042,
                                  0xB00F0007, 0x90E40FFF};
    int refused = 0;
    // Every position gets each of the ten values; some damaged streams may still be valid, so the
    // test only requires at least one refusal.
    for (std::size_t at = 0; at < good.size(); ++at) {
        for (DWORD value : replacements) {
            // A copy of exactly the stream's length, so a sanitiser sees any read past it.
            std::vector<DWORD> damaged(good);
            damaged[at] = value;
            SShaderProgram program;
            std::string error;
            const ShaderKind kind = ShaderKind::Pixel;
            if (!CShaderValidator::Decode(damaged.data(), damaged.size(), kind, &program, nullptr, &error)) {
                ++refused;
            }
        }
    }
    EXPECT_GT(refused, 0);
}

// Whatever the text, the assembler answers with tokens its own validator takes or with errors.
TEST(ShaderAssembler, EveryCutOfAProgramAssemblesOrIsRefused) {
    // Between them the two programs use both constant-index forms, comments, modifiers, a texm3x3
    // sequence and a co-issued pair, so the cuts land inside each of these.
    const std::string programs[] = {
        "vs.1.1\ndef c90, 1, -2.5, 3e2, 0\nmov a0.x, v0.w\nm4x4 oPos, v0, c[a0.x + 4]\nlogp r1, -v1.y\n"
        "mad oT0.xy, r1.zw, c1.x, -c[2 + a0.x]\nmov oFog, r1.x // fog\n",
        "ps.1.1\ndef c7, 1, 0, 0.5, -1\ntex t0\ntexm3x3pad t1, t0_bx2\ntexm3x3pad t2, t0_bx2\n"
        "texm3x3spec t3, t0_bx2, c7\nmul_x2_sat r0.rgb, 1-t3, -v0_bias.a ; c\n+ lrp r0.a, c7.b, t0, r1\n",
    };
    int accepted = 0, refused = 0;
    for (const std::string& program : programs) {
        // cut runs from 0, an empty text that must be refused, up to the whole program.
        for (std::size_t cut = 0; cut <= program.size(); ++cut) {
            std::vector<DWORD> tokens;
            std::string errors;
            if (!CShaderAssembler::Assemble(program.data(), cut, &tokens, &errors)) {
                // A refusal must start with a "(line)" prefix and return no tokens.
                EXPECT_EQ(errors.rfind("(", 0), 0u) << program.substr(0, cut);
                EXPECT_TRUE(tokens.empty());
                ++refused;
                continue;
            }
            ++accepted;
            SShaderProgram decoded;
            std::string error;
            // The kind follows the program's first letter: v selects the vertex kind, anything
            // else the pixel kind.
            const ShaderKind kind = program[0] == 'v' ? ShaderKind::Vertex : ShaderKind::Pixel;
            EXPECT_TRUE(CShaderValidator::Decode(tokens.data(), tokens.size(), kind, &decoded, nullptr, &error))
                << error << "\n" << program.substr(0, cut);
        }
    }
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refused, 0);
}
