// The binary form of vs.1.x and ps.1.x shaders, as CreateVertexShader and CreatePixelShader take
// it, and its decoded form. A stream is a version token, instructions and an end token; an
// instruction is an opcode token followed by its parameter tokens (bit 31 set), except `def`,
// whose four constants follow as raw floats, and comments, whose token carries their length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gfx/vyxD3D8Types.h"

namespace vyxPlatform::gfx {

enum ShaderOpcode : DWORD {
    kOpNop = 0, kOpMov = 1, kOpAdd = 2, kOpSub = 3, kOpMad = 4, kOpMul = 5, kOpRcp = 6, kOpRsq = 7,
    kOpDp3 = 8, kOpDp4 = 9, kOpMin = 10, kOpMax = 11, kOpSlt = 12, kOpSge = 13, kOpExp = 14, kOpLog = 15,
    kOpLit = 16, kOpDst = 17, kOpLrp = 18, kOpFrc = 19, kOpM4x4 = 20, kOpM4x3 = 21, kOpM3x4 = 22,
    kOpM3x3 = 23, kOpM3x2 = 24,
    kOpTexCoord = 64, kOpTexKill = 65, kOpTex = 66, kOpTexBem = 67, kOpTexBemL = 68, kOpTexReg2AR = 69,
    kOpTexReg2GB = 70, kOpTexM3x2Pad = 71, kOpTexM3x2Tex = 72, kOpTexM3x3Pad = 73, kOpTexM3x3Tex = 74,
    kOpTexM3x3Spec = 76, kOpTexM3x3VSpec = 77, kOpExpp = 78, kOpLogp = 79, kOpCnd = 80, kOpDef = 81,
    kOpComment = 0xFFFE, kOpEnd = 0xFFFF,
};

constexpr DWORD kShaderEndToken = 0x0000FFFFu;
constexpr DWORD kOpcodeMask = 0x0000FFFFu;
constexpr DWORD kCoIssueBit = 0x40000000u;
constexpr DWORD kInstLengthShift = 24, kInstLengthMask = 0x0F000000u;   // 0 in 1.x streams
constexpr DWORD kCommentSizeShift = 16, kCommentSizeMask = 0x7FFF0000u;
constexpr DWORD kParamBit = 0x80000000u;
constexpr DWORD kRegNumMask = 0x00000FFFu;
constexpr DWORD kRegTypeShift = 28, kRegTypeMask = 0x70000000u;
constexpr DWORD kRelativeBit = 1u << 13;              // vs: c[a0.x + n]
constexpr DWORD kWriteMaskShift = 16, kWriteMaskMask = 0x000F0000u;
constexpr DWORD kDstModShift = 20, kDstModMask = 0x00F00000u;
constexpr DWORD kDstShiftShift = 24, kDstShiftMask = 0x0F000000u;
constexpr DWORD kSwizzleShift = 16, kSwizzleMask = 0x00FF0000u;
constexpr DWORD kSwizzleIdentity = 0xE4;               // x y z w, two bits each
constexpr DWORD kSrcModShift = 24, kSrcModMask = 0x0F000000u;

enum ShaderRegister : DWORD {
    kRegTemp = 0, kRegInput = 1, kRegConst = 2, kRegAddrTexture = 3,   // a0 in vs, tN in ps
    kRegRastOut = 4, kRegAttrOut = 5, kRegTexCrdOut = 6,
};
enum RastOut : DWORD { kRastPosition = 0, kRastFog = 1, kRastPointSize = 2 };

enum SourceModifier : DWORD {
    kSrcNone = 0, kSrcNeg = 1, kSrcBias = 2, kSrcBiasNeg = 3, kSrcSign = 4, kSrcSignNeg = 5, kSrcComp = 6,
};
constexpr DWORD kDstSaturate = 1;
// Destination shifts as four-bit two's complement: _x2 1, _x4 2, _d2 -1.
constexpr DWORD kShiftX2 = 1, kShiftX4 = 2, kShiftD2 = 0xF;

enum class ShaderKind : std::uint8_t { Vertex, Pixel };

struct SShaderDest {
    DWORD type = kRegTemp;
    DWORD number = 0;
    DWORD mask = 0xF;          // bit i = component i
    DWORD shift = 0;
    bool saturate = false;
};

struct SShaderSource {
    DWORD type = kRegTemp;
    DWORD number = 0;
    DWORD swizzle = kSwizzleIdentity;
    DWORD modifier = kSrcNone;
    bool relative = false;
};

struct SShaderInstruction {
    DWORD opcode = kOpNop;
    bool coIssue = false;
    bool hasDest = false;
    int sourceCount = 0;
    SShaderDest dest;
    SShaderSource sources[3];
    float constant[4] = {0.0f, 0.0f, 0.0f, 0.0f};   // def
};

// What each instruction takes.
struct SShaderOpInfo {
    const char* name;
    DWORD opcode;
    int sources;
    bool hasDest;
    bool vertex;      // vs.1.0 and vs.1.1
    bool pixel;       // ps.1.0 and ps.1.1
    bool texture;     // ps texture-addressing instruction
};

inline constexpr SShaderOpInfo kShaderOps[] = {
    {"nop", kOpNop, 0, false, true, true, false},       {"mov", kOpMov, 1, true, true, true, false},
    {"add", kOpAdd, 2, true, true, true, false},        {"sub", kOpSub, 2, true, true, true, false},
    {"mad", kOpMad, 3, true, true, true, false},        {"mul", kOpMul, 2, true, true, true, false},
    {"rcp", kOpRcp, 1, true, true, false, false},       {"rsq", kOpRsq, 1, true, true, false, false},
    {"dp3", kOpDp3, 2, true, true, true, false},        {"dp4", kOpDp4, 2, true, true, false, false},
    {"min", kOpMin, 2, true, true, false, false},       {"max", kOpMax, 2, true, true, false, false},
    {"slt", kOpSlt, 2, true, true, false, false},       {"sge", kOpSge, 2, true, true, false, false},
    {"exp", kOpExp, 1, true, true, false, false},       {"log", kOpLog, 1, true, true, false, false},
    {"lit", kOpLit, 1, true, true, false, false},       {"dst", kOpDst, 2, true, true, false, false},
    {"lrp", kOpLrp, 3, true, false, true, false},       {"frc", kOpFrc, 1, true, true, false, false},
    {"m4x4", kOpM4x4, 2, true, true, false, false},     {"m4x3", kOpM4x3, 2, true, true, false, false},
    {"m3x4", kOpM3x4, 2, true, true, false, false},     {"m3x3", kOpM3x3, 2, true, true, false, false},
    {"m3x2", kOpM3x2, 2, true, true, false, false},     {"expp", kOpExpp, 1, true, true, false, false},
    {"logp", kOpLogp, 1, true, true, false, false},     {"cnd", kOpCnd, 3, true, false, true, false},
    {"def", kOpDef, 0, true, true, true, false},
    {"texcoord", kOpTexCoord, 0, true, false, true, true},
    {"texkill", kOpTexKill, 0, true, false, true, true},
    {"tex", kOpTex, 0, true, false, true, true},
    {"texbem", kOpTexBem, 1, true, false, true, true},
    {"texbeml", kOpTexBemL, 1, true, false, true, true},
    {"texreg2ar", kOpTexReg2AR, 1, true, false, true, true},
    {"texreg2gb", kOpTexReg2GB, 1, true, false, true, true},
    {"texm3x2pad", kOpTexM3x2Pad, 1, true, false, true, true},
    {"texm3x2tex", kOpTexM3x2Tex, 1, true, false, true, true},
    {"texm3x3pad", kOpTexM3x3Pad, 1, true, false, true, true},
    {"texm3x3tex", kOpTexM3x3Tex, 1, true, false, true, true},
    {"texm3x3spec", kOpTexM3x3Spec, 2, true, false, true, true},
    {"texm3x3vspec", kOpTexM3x3VSpec, 1, true, false, true, true},
};

// A whole program, checked.
struct SShaderProgram {
    ShaderKind kind = ShaderKind::Vertex;
    DWORD minor = 0;
    std::vector<SShaderInstruction> instructions;   // comments dropped
};

inline const SShaderOpInfo* FindShaderOp(DWORD opcode) {
    for (const SShaderOpInfo& op : kShaderOps) {
        if (op.opcode == opcode) return &op;
    }
    return nullptr;
}

// The tokens after the opcode token: destination, `def`'s four constants, sources.
inline std::size_t ParameterTokens(const SShaderOpInfo& op) {
    return (op.hasDest ? 1u : 0u) + static_cast<std::size_t>(op.sources) + (op.opcode == kOpDef ? 4u : 0u);
}

}  // namespace vyxPlatform::gfx
