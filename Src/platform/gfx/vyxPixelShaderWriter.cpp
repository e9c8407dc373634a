/*
 * Translates a checked ps.1.x instruction list into the GLSL function vyx_PixelMain. The
 * constructor records each stage's texture kind and turns each def into a literal, which Register
 * substitutes for reads of that constant. Write walks the instructions once. Texture opcodes go to
 * Texture, and texm3x rows go on to MatrixRow, which carries m_row and m_matrix between calls.
 * Arithmetic is evaluated into vyx_a or vyx_b and then stored through the destination's write
 * mask. The declarations are built after the walk, because only then is it known whether vyx_n is
 * needed.
 */
#include "platform/gfx/vyxPixelShaderWriter.h"

#include "platform/gfx/vyxShaderGlsl.h"

namespace vyxPlatform::gfx {

CPixelShaderWriter::CPixelShaderWriter(const SShaderProgram& program, const TextureKind kinds[4])
    : m_program(program) {
    // Null kinds means every stage samples as a 2D texture.
    for (int i = 0; i < kPixelShaderStages; ++i) m_kinds[i] = kinds ? kinds[i] : TextureKind::Tex2D;
    for (const SShaderInstruction& in : program.instructions) {
        // A later def of the same register replaces the earlier literal.
        if (in.opcode == kOpDef) m_defs[in.dest.number] = CShaderGlsl::Vec4(in.constant, -1.0f, 1.0f);
    }
}

void CPixelShaderWriter::Write(std::string* body) {
    std::string code;
    const auto& list = m_program.instructions;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const SShaderInstruction& in = list[i];
        if (FindShaderOp(in.opcode)->texture) {
            Texture(in, &code);
            continue;
        }
        if (in.opcode == kOpNop || in.opcode == kOpDef) continue;
        // A co-issued pair reads its sources before either half writes.
        const bool pair = i + 1 < list.size() && list[i + 1].coIssue;
        if (!pair) {
            code += "    vyx_a = " + Arithmetic(in) + ";\n" + Store(in, "vyx_a");
            continue;
        }
        // Both halves compute into temporaries before either store, so when the first writes
        // r0.rgb and the second reads r0, the second sees the old r0.
        const SShaderInstruction& second = list[++i];
        code += "    vyx_a = " + Arithmetic(in) + ";\n";
        code += "    vyx_b = " + Arithmetic(second) + ";\n";
        code += Store(in, "vyx_a") + Store(second, "vyx_b");
    }
    std::string& out = *body;
    // r0, r1 and t0 to t3 start at zero; the function returns r0.
    out = "vec4 vyx_PixelMain() {\n"
          "    vec4 r0 = vec4(0.0), r1 = vec4(0.0);\n"
          "    vec4 t0 = vec4(0.0), t1 = vec4(0.0), t2 = vec4(0.0), t3 = vec4(0.0);\n"
          "    vec4 vyx_a, vyx_b;\n";
    if (m_matrix) out += "    vec3 vyx_n = vec3(0.0);\n";
    out += code;
    out += "    return r0;\n}\n";
}

std::string CPixelShaderWriter::Register(const SShaderSource& s) const {
    const std::string n = std::to_string(s.number);
    switch (s.type) {
        case kRegTemp: return "r" + n;
        // v0 becomes vyx_D0, and any other input number becomes vyx_D1.
        case kRegInput: return s.number == 0 ? "vyx_D0" : "vyx_D1";
        case kRegAddrTexture: return "t" + n;
        default:
            // Every other register type is read as a constant: a def'd one yields its literal, the
            // rest the uniform clamped to -1..1.
            if (const auto def = m_defs.find(s.number); def != m_defs.end()) return def->second;
            return "clamp(vyx_PSConst[" + n + "], -1.0, 1.0)";
    }
}

std::string CPixelShaderWriter::Source(const SShaderSource& s) const {
    return CShaderGlsl::Modified(Register(s) + CShaderGlsl::Swizzle(s.swizzle), s.modifier);
}

std::string CPixelShaderWriter::Arithmetic(const SShaderInstruction& in) const {
    const SShaderSource* s = in.sources;
    std::string value;
    switch (in.opcode) {
        case kOpMov: value = Source(s[0]); break;
        case kOpAdd: value = Source(s[0]) + " + " + Source(s[1]); break;
        case kOpSub: value = Source(s[0]) + " - " + Source(s[1]); break;
        case kOpMul: value = Source(s[0]) + " * " + Source(s[1]); break;
        case kOpMad: value = Source(s[0]) + " * " + Source(s[1]) + " + " + Source(s[2]); break;
        case kOpDp3: value = "vec4(dot(" + Source(s[0]) + ".xyz, " + Source(s[1]) + ".xyz))"; break;
        // lrp computes s0*s1 + (1-s0)*s2, which is mix(s2, s1, s0).
        case kOpLrp: value = "mix(" + Source(s[2]) + ", " + Source(s[1]) + ", " + Source(s[0]) + ")"; break;
        // Any opcode not listed is written as cnd: s1 where s0's alpha exceeds 0.5, otherwise s2.
        default:   // cnd
            value = "(" + Source(s[0]) + ".w > 0.5 ? " + Source(s[1]) + " : " + Source(s[2]) + ")";
            break;
    }
    switch (in.dest.shift) {
        case kShiftX2: value = "(" + value + ") * 2.0"; break;
        case kShiftX4: value = "(" + value + ") * 4.0"; break;
        case kShiftD2: value = "(" + value + ") * 0.5"; break;
        default: break;
    }
    // Every result is clamped, to 0..1 under saturate and otherwise to -1..1: _x4 of 0.4 gives
    // 1.6, which is stored as 1.0.
    return in.dest.saturate ? "clamp(" + value + ", 0.0, 1.0)" : "clamp(" + value + ", -1.0, 1.0)";
}

std::string CPixelShaderWriter::Store(const SShaderInstruction& in, const std::string& value) {
    // Any destination that is not a temporary is written as a texture register.
    const std::string target = (in.dest.type == kRegTemp ? "r" : "t") + std::to_string(in.dest.number);
    // A full mask assigns the whole vector; otherwise both sides take the components
    // CShaderGlsl::Mask names, and the others keep their values.
    if (in.dest.mask == 0xF) return "    " + target + " = " + value + ";\n";
    const std::string mask = CShaderGlsl::Mask(in.dest.mask);
    return "    " + target + "." + mask + " = " + value + "." + mask + ";\n";
}

std::string CPixelShaderWriter::Sample(DWORD stage, const std::string& coord) const {
    // A stage with no texture reads as white (1,1,1,1).
    if (m_kinds[stage] == TextureKind::None) return "vec4(1.0)";
    return "vyx_Sample" + std::to_string(stage) + "(" + coord + ")";
}

void CPixelShaderWriter::Texture(const SShaderInstruction& in, std::string* code) {
    const DWORD n = in.dest.number;
    const std::string t = "t" + std::to_string(n);
    const std::string coord = "vyx_T[" + std::to_string(n) + "]";
    // Texture opcodes without sources get an empty string here.
    const std::string src = in.sourceCount ? Source(in.sources[0]) : std::string();
    std::string& out = *code;
    switch (in.opcode) {
        case kOpTex: out += "    " + t + " = " + Sample(n, coord) + ";\n"; break;
        case kOpTexCoord: out += "    " + t + " = vec4(clamp(" + coord + ".xyz, 0.0, 1.0), 1.0);\n"; break;
        case kOpTexKill: out += "    if (any(lessThan(" + coord + ".xyz, vec3(0.0)))) discard;\n"; break;
        case kOpTexBem:
        case kOpTexBemL: {
            const std::string matrix = "vyx_BumpEnvMat[" + std::to_string(n) + "]";
            out += "    " + t + " = " +
                   Sample(n, "vec4(" + coord + ".xy + " + matrix + " * " + src + ".xy, " + coord + ".zw)") + ";\n";
            if (in.opcode == kOpTexBemL) {
                const std::string l = "vyx_BumpEnvLuminance[" + std::to_string(n) + "]";
                // texbeml then multiplies the sample by src.z * l.x + l.y.
                out += "    " + t + " *= " + src + ".z * " + l + ".x + " + l + ".y;\n";
            }
            break;
        }
        // texreg2ar looks up at (source alpha, source red), and texreg2gb at (green, blue).
        case kOpTexReg2AR: out += "    " + t + " = " + Sample(n, "vec4(" + src + ".wx, 0.0, 1.0)") + ";\n"; break;
        case kOpTexReg2GB: out += "    " + t + " = " + Sample(n, "vec4(" + src + ".yz, 0.0, 1.0)") + ";\n"; break;
        default: MatrixRow(in, src, code); break;
    }
}

// The rows of texm3x2 and texm3x3 sequences: each a dot product of its coordinates and the source;
// the last row's instruction looks up with the vector the rows made.
void CPixelShaderWriter::MatrixRow(const SShaderInstruction& in, const std::string& src, std::string* code) {
    static constexpr const char* kRows = "xyz";
    m_matrix = true;
    const DWORD n = in.dest.number;
    const std::string coord = "vyx_T[" + std::to_string(n) + "]";
    std::string& out = *code;
    // Each row fills one component of vyx_n, chosen by m_row: the first row of a sequence writes
    // x, the next y, and the third z.
    out += std::string("    vyx_n.") + kRows[m_row] + " = dot(" + coord + ".xyz, " + src + ".xyz);\n";
    const bool pad = in.opcode == kOpTexM3x2Pad || in.opcode == kOpTexM3x3Pad;
    // Pad rows advance the row; the sequence's last instruction resets it to 0 for the next
    // sequence.
    m_row = pad ? m_row + 1 : 0;
    const std::string t = "t" + std::to_string(n);
    switch (in.opcode) {
        case kOpTexM3x2Tex: out += "    " + t + " = " + Sample(n, "vec4(vyx_n.xy, 0.0, 1.0)") + ";\n"; break;
        case kOpTexM3x3Tex: out += "    " + t + " = " + Sample(n, "vec4(vyx_n, 1.0)") + ";\n"; break;
        case kOpTexM3x3Spec:
        case kOpTexM3x3VSpec: {
            // The eye vector reflected about the normal the three rows made.
            const std::string eye =
                in.opcode == kOpTexM3x3Spec
                    ? Register(in.sources[1]) + ".xyz"
                    : "vec3(vyx_T[" + std::to_string(n - 2) + "].w, vyx_T[" + std::to_string(n - 1) + "].w, " +
                          coord + ".w)";
            // 2N(N·E)/(N·N) - E reflects E about N without needing N normalized.
            out += "    " + t + " = " +
                   Sample(n, "vec4(2.0 * vyx_n * dot(vyx_n, " + eye + ") / dot(vyx_n, vyx_n) - " + eye + ", 1.0)") +
                   ";\n";
            break;
        }
        default: break;
    }
}

}  // namespace vyxPlatform::gfx
