/*
 * Translates a parsed vs.1.x program into the GLSL body of a vertex stage. The constructor first
 * gathers def constants so that reads of those registers can inline the literal. Write translates
 * every instruction into separate text, and while it does, Register, Call and the destination code
 * record which temporaries, helpers, relative constant reads and address writes were used. Only
 * afterwards does it emit, in order, the helpers, the relative lookup, the declarations and the
 * instruction text. Each instruction computes its value into vyx_t and then copies the masked
 * components to its destination.
 */
#include "platform/gfx/vyxVertexShaderWriter.h"

#include <cfloat>

#include "platform/gfx/vyxGLShaderContract.h"
#include "platform/gfx/vyxShaderGlsl.h"

namespace vyxPlatform::gfx {

namespace {

// In the order of CVertexShaderWriter::Helper. Scalar instructions of 0 give the largest float in
// place of Direct3D's infinities.
const char* kHelperText[] = {
    "float vyx_Rcp(float x) { return x == 0.0 ? 3.402823466e38 : (x == 1.0 ? 1.0 : 1.0 / x); }\n",
    "float vyx_Rsq(float x) {\n"
    "    float v = abs(x);\n"
    "    return v == 0.0 ? 3.402823466e38 : (v == 1.0 ? 1.0 : inversesqrt(v));\n"
    "}\n",
    "vec4 vyx_Lit(vec4 s) {\n"
    "    vec4 d = vec4(1.0, 0.0, 0.0, 1.0);\n"
    "    if (s.x > 0.0) {\n"
    "        d.y = s.x;\n"
    "        if (s.y > 0.0) d.z = pow(s.y, clamp(s.w, -127.9961, 127.9961));\n"
    "    }\n"
    "    return d;\n"
    "}\n",
    // The partial-precision forms keep 15 bits of mantissa in z, as Direct3D's do.
    "vec4 vyx_Expp(float w) {\n"
    "    float f = floor(w);\n"
    "    return vec4(exp2(f), w - f, intBitsToFloat(floatBitsToInt(exp2(w)) & -256), 1.0);\n"
    "}\n",
    "vec4 vyx_Logp(float w) {\n"
    "    float v = abs(w);\n"
    "    if (v == 0.0) return vec4(-3.402823466e38, 1.0, -3.402823466e38, 1.0);\n"
    "    int bits = floatBitsToInt(v);\n"
    "    return vec4(float(((bits >> 23) & 255) - 127), intBitsToFloat((bits & 0x7FFFFF) | 0x3F800000),\n"
    "                intBitsToFloat(floatBitsToInt(log2(v)) & -256), 1.0);\n"
    "}\n",
    "float vyx_Log(float w) { float v = abs(w); return v == 0.0 ? -3.402823466e38 : log2(v); }\n",
};

}  // namespace

// Only def instructions are read here. Their values are formatted through CShaderGlsl::Vec4 with
// -FLT_MAX and FLT_MAX as bounds, and a later def of the same register replaces an earlier one.
CVertexShaderWriter::CVertexShaderWriter(const SShaderProgram& program) : m_program(program) {
    for (const SShaderInstruction& in : program.instructions) {
        if (in.opcode == kOpDef) m_defs[in.dest.number] = CShaderGlsl::Vec4(in.constant, -FLT_MAX, FLT_MAX);
    }
}

void CVertexShaderWriter::Write(std::string* body) {
    std::string code;
    // Instructions are translated first because the preamble depends on the flags this pass sets:
    // m_helpers, m_temps, m_relative and m_writesAddress.
    for (const SShaderInstruction& in : m_program.instructions) Instruction(in, &code);
    std::string& out = *body;
    out.clear();
    for (int i = 0; i < kHelperCount; ++i) {
        // Helper i is emitted only when bit i of m_helpers is set, so kHelperText must follow the
        // order of the Helper enum.
        if (m_helpers & (1u << i)) out += kHelperText[i];
    }
    if (m_relative) {
        // Constants addressed through a0 outside the 96 read as 0.
        out += "vec4 vyx_VSConstAt(int i) {\n";
        // Relative reads cannot be inlined, so def registers are matched by index first. With def
        // c5, for example, the function returns c5's literal for i == 5 before it falls back to
        // vyx_VSConst.
        for (const auto& [number, value] : m_defs) {
            out += "    if (i == " + std::to_string(number) + ") return " + value + ";\n";
        }
        out += "    return (i >= 0 && i < " + std::to_string(kVertexShaderConstants) +
               ") ? vyx_VSConst[i] : vec4(0.0);\n}\n";
    }
    out += "void vyx_VertexMain() {\n";
    for (int i = 0; i < kVertexTemps; ++i) {
        // Only temporaries that some instruction touches are declared, and each starts at zero.
        if (m_temps & (1u << i)) out += "    vec4 r" + std::to_string(i) + " = vec4(0.0);\n";
    }
    // a0 is declared, starting at 0, whenever it is read relatively or written.
    if (m_relative || m_writesAddress) out += "    ivec4 a0 = ivec4(0);\n";
    // Every instruction writes its full result to vyx_t before the masked copy, so a destination
    // that is also a source is read before it is overwritten.
    out += "    vec4 vyx_t;\n";
    out += code;
    out += "}\n";
}

std::string CVertexShaderWriter::Register(const SShaderSource& s, DWORD row) {
    // row moves the register number on for matrix instructions, which read consecutive registers:
    // m4x4 with c4 reads c4 to c7.
    const DWORD n = s.number + row;
    switch (s.type) {
        case kRegTemp: m_temps |= 1u << n; return "r" + std::to_string(n);
        case kRegInput: return "vyx_v" + std::to_string(n);
        default:
            // Any register that is neither a temporary nor an input is read as a constant. A
            // relative read such as c[a0.x + 10] becomes vyx_VSConstAt(a0.x + 10).
            if (s.relative) {
                m_relative = true;
                return "vyx_VSConstAt(a0.x + " + std::to_string(n) + ")";
            }
            // A plain read of a def register inlines its literal, and any other constant indexes
            // vyx_VSConst.
            if (const auto def = m_defs.find(n); def != m_defs.end()) return def->second;
            return "vyx_VSConst[" + std::to_string(n) + "]";
    }
}

std::string CVertexShaderWriter::Source(const SShaderSource& s, DWORD row) {
    return CShaderGlsl::Modified(Register(s, row) + CShaderGlsl::Swizzle(s.swizzle), s.modifier);
}

std::string CVertexShaderWriter::Scalar(const SShaderSource& s) {
    // Scalar instructions read one component, picked from the swizzle by ScalarComponent, and then
    // apply the source modifier.
    return CShaderGlsl::Modified(Register(s, 0) + CShaderGlsl::ScalarComponent(s.swizzle), s.modifier);
}

std::string CVertexShaderWriter::Call(Helper helper, const std::string& call) {
    // Marks the helper so that Write emits its definition, and returns the call text unchanged.
    m_helpers |= 1u << helper;
    return call;
}

// Each row of a matrix instruction as a dot product with the first source.
std::string CVertexShaderWriter::Matrix(const SShaderInstruction& in, int size, int rows) {
    // Rows beyond `rows` become 0.0 so the result stays a vec4, and produced masks them out
    // afterwards. With v as the first source and c0 as the matrix, m3x2 gives vec4(dot(v.xyz,
    // c0.xyz), dot(v.xyz, c1.xyz), 0.0, 0.0).
    std::string out = "vec4(";
    const std::string v = Source(in.sources[0]);
    for (int i = 0; i < 4; ++i) {
        if (i < rows) {
            const std::string row = Source(in.sources[1], static_cast<DWORD>(i));
            out += size == 4 ? "dot(" + v + ", " + row + ")" : "dot(" + v + ".xyz, " + row + ".xyz)";
        } else {
            out += "0.0";
        }
        out += i < 3 ? ", " : ")";
    }
    return out;
}

void CVertexShaderWriter::Instruction(const SShaderInstruction& in, std::string* code) {
    const SShaderSource* s = in.sources;
    std::string value;
    // produced marks the components an instruction defines, and writes are limited to mask &
    // produced.
    DWORD produced = 0xF;
    switch (in.opcode) {
        case kOpMov: value = Source(s[0]); break;
        case kOpAdd: value = Source(s[0]) + " + " + Source(s[1]); break;
        case kOpSub: value = Source(s[0]) + " - " + Source(s[1]); break;
        case kOpMul: value = Source(s[0]) + " * " + Source(s[1]); break;
        case kOpMad: value = Source(s[0]) + " * " + Source(s[1]) + " + " + Source(s[2]); break;
        case kOpDp3: value = "vec4(dot(" + Source(s[0]) + ".xyz, " + Source(s[1]) + ".xyz))"; break;
        case kOpDp4: value = "vec4(dot(" + Source(s[0]) + ", " + Source(s[1]) + "))"; break;
        case kOpMin: value = "min(" + Source(s[0]) + ", " + Source(s[1]) + ")"; break;
        case kOpMax: value = "max(" + Source(s[0]) + ", " + Source(s[1]) + ")"; break;
        // lessThan yields a bvec4, and converting it to vec4 gives 1.0 or 0.0 in each component.
        case kOpSlt: value = "vec4(lessThan(" + Source(s[0]) + ", " + Source(s[1]) + "))"; break;
        case kOpSge: value = "vec4(greaterThanEqual(" + Source(s[0]) + ", " + Source(s[1]) + "))"; break;
        // Scalar results are copied into all four components, so any write mask picks up the same
        // value.
        case kOpRcp: value = "vec4(" + Call(kHelpRcp, "vyx_Rcp(" + Scalar(s[0]) + ")") + ")"; break;
        case kOpRsq: value = "vec4(" + Call(kHelpRsq, "vyx_Rsq(" + Scalar(s[0]) + ")") + ")"; break;
        case kOpExp: value = "vec4(exp2(" + Scalar(s[0]) + "))"; break;
        case kOpLog: value = "vec4(" + Call(kHelpLog, "vyx_Log(" + Scalar(s[0]) + ")") + ")"; break;
        case kOpExpp: value = Call(kHelpExpp, "vyx_Expp(" + Scalar(s[0]) + ")"); break;
        case kOpLogp: value = Call(kHelpLogp, "vyx_Logp(" + Scalar(s[0]) + ")"); break;
        case kOpLit: value = Call(kHelpLit, "vyx_Lit(" + Source(s[0]) + ")"); break;
        case kOpFrc: value = "fract(" + Source(s[0]) + ")"; break;
        case kOpDst:
            value = "vec4(1.0, " + Source(s[0]) + ".y * " + Source(s[1]) + ".y, " + Source(s[0]) + ".z, " +
                    Source(s[1]) + ".w)";
            break;
        case kOpM4x4: value = Matrix(in, 4, 4); break;
        case kOpM4x3: value = Matrix(in, 4, 3), produced = 0x7; break;
        case kOpM3x4: value = Matrix(in, 3, 4); break;
        case kOpM3x3: value = Matrix(in, 3, 3), produced = 0x7; break;
        case kOpM3x2: value = Matrix(in, 3, 2), produced = 0x3; break;
        default: return;   // nop, def
    }
    const SShaderDest& d = in.dest;
    const DWORD mask = d.mask & produced;
    // When the write mask meets no produced component, nothing is emitted, not even the vyx_t
    // assignment.
    if (!mask) return;
    *code += "    vyx_t = " + value + ";\n";
    const std::string n = std::to_string(d.number);
    std::string target;
    switch (d.type) {
        case kRegTemp: m_temps |= 1u << d.number; target = "r" + n; break;
        case kRegAddrTexture:
            // vs.1.x rounds toward minus infinity when loading a0.
            m_writesAddress = true;
            *code += "    a0.x = int(floor(vyx_t.x));\n";
            // The address register takes only x, whatever the mask names.
            return;
        case kRegRastOut:
            // The position output gets the ordinary masked vec4 copy below.
            if (d.number == kRastPosition) {
                target = "vyx_oPos";
                break;
            }
            // Fog and point size are scalars: only x reaches them.
            if (mask & 1) {
                *code += std::string("    ") + (d.number == kRastFog ? "vyx_oFog" : "vyx_oPts") + " = vyx_t.x;\n";
            }
            return;
        // Colour outputs become vyx_oD followed by the register number, and every other
        // destination type falls through to the texture coordinate array.
        case kRegAttrOut: target = "vyx_oD" + n; break;
        default: target = "vyx_oT[" + n + "]"; break;
    }
    const std::string components = CShaderGlsl::Mask(mask);
    // A full mask assigns the whole vector. Otherwise the mask letters pick the same components on
    // both sides, so a mask of x and z copies just those two.
    if (mask == 0xF) *code += "    " + target + " = vyx_t;\n";
    else *code += "    " + target + "." + components + " = vyx_t." + components + ";\n";
}

}  // namespace vyxPlatform::gfx
