/*
 * Checks vs.1.0/1.1 and ps.1.0/1.1 programs one instruction at a time, and decodes token streams
 * into SShaderProgram. Decode reads the stream after its version token and skips comments. It
 * splits each instruction token and its parameter tokens into destination and source fields, then
 * hands the instruction to a CShaderValidator. Check must see the instructions in program order
 * because it carries state from call to call: whether a def may still come, slot and instruction
 * counts, which t registers are written, the open texm3x sequence and the last co-issue candidate.
 * Finish closes the program at the end token, and the first failure stops decoding with a message
 * giving its token index.
 */
#include "platform/gfx/vyxShaderValidator.h"

#include <cstring>

#include "platform/gfx/vyxGLShaderContract.h"

namespace vyxPlatform::gfx {

namespace {

// The slot budget of a vs program, which VertexSlots charges per opcode.
constexpr int kVertexSlots = 128;
constexpr int kPixelTemps = 2;
// Caps for ps programs: texture instructions, and arithmetic instructions with a co-issued pair
// counting once.
constexpr int kPixelTextureOps = 4;
constexpr int kPixelArithmeticOps = 8;
// Write masks hold one bit per component, x=1, y=2, z=4 and w=8, so rgb is 0x7 and alpha is 0x8.
constexpr DWORD kMaskRgb = 0x7, kMaskAlpha = 0x8, kMaskAll = 0xF;
// Swizzles hold two bits per component with x in the lowest pair. Four picks of w (3) make 0xFF,
// and four picks of z (2) make 0xAA.
constexpr DWORD kReplicateAlpha = 0xFF, kReplicateBlue = 0xAA;

// Writes the text only when the caller gave a string, and returns false so that checks can end
// with return Fail(...).
bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// Spells a register as assembly text does, for error messages. The shared address/texture type
// prints as aN in vertex programs and tN in pixel ones, and any rasterizer output other than
// position and fog prints as oPts.
std::string RegisterName(ShaderKind kind, DWORD type, DWORD number) {
    const std::string n = std::to_string(number);
    switch (type) {
        case kRegTemp: return "r" + n;
        case kRegInput: return "v" + n;
        case kRegConst: return "c" + n;
        case kRegAddrTexture: return kind == ShaderKind::Vertex ? "a" + n : "t" + n;
        case kRegRastOut: return number == kRastPosition ? "oPos" : number == kRastFog ? "oFog" : "oPts";
        case kRegAttrOut: return "oD" + n;
        case kRegTexCrdOut: return "oT" + n;
        default: return "register type " + std::to_string(type);
    }
}

// The slots an instruction takes. A matrix instruction takes one per row (m4x4 takes 4), frc takes
// 3, exp and log take 12, def takes none and every other opcode takes 1.
int VertexSlots(DWORD opcode) {
    switch (opcode) {
        case kOpDef: return 0;
        case kOpM4x4: case kOpM3x4: return 4;
        case kOpM4x3: case kOpM3x3: case kOpFrc: return 3;
        case kOpM3x2: return 2;
        case kOpExp: case kOpLog: return 12;
        default: return 1;
    }
}

// Rows a matrix instruction reads from its second source.
DWORD MatrixRows(DWORD opcode) {
    switch (opcode) {
        case kOpM4x4: case kOpM3x4: return 4;
        case kOpM4x3: case kOpM3x3: return 3;
        case kOpM3x2: return 2;
        default: return 1;
    }
}

// The three opcodes that may close a three-row texm3x3 sequence.
bool IsMatrixEnd(DWORD opcode) {
    return opcode == kOpTexM3x3Tex || opcode == kOpTexM3x3Spec || opcode == kOpTexM3x3VSpec;
}

}  // namespace

CShaderValidator::CShaderValidator(ShaderKind kind, DWORD minor) : m_kind(kind), m_minor(minor) {}

// Runs the rules both kinds share, then hands off to CheckVertex or CheckPixel.
bool CShaderValidator::Check(const SShaderInstruction& in, std::string* error) {
    const SShaderOpInfo* op = FindShaderOp(in.opcode);
    const bool vertex = m_kind == ShaderKind::Vertex;
    // Comment and end are stream markers, not instructions, so an instruction carrying either
    // opcode is reported as unknown.
    if (!op || in.opcode == kOpComment || in.opcode == kOpEnd) {
        return Fail(error, "unknown instruction (opcode " + std::to_string(in.opcode) + ")");
    }
    if (vertex ? !op->vertex : !op->pixel) {
        return Fail(error, std::string("'") + op->name + "' is not a " + (vertex ? "vs" : "ps") + ".1." +
                               std::to_string(m_minor) + " instruction");
    }
    // Decode copies hasDest and sourceCount from the same table entry, so decoded instructions
    // always match here. Only instructions built elsewhere can fail this check.
    if (in.hasDest != op->hasDest || in.sourceCount != op->sources) {
        return Fail(error, std::string("'") + op->name + "' takes " +
                               std::to_string(op->sources + (op->hasDest ? 1 : 0)) + " operands");
    }
    // def returns before m_sawInstruction is set, so several defs may open a program but none may
    // follow another instruction. vs.1.0 has no def.
    if (in.opcode == kOpDef) {
        if (vertex && m_minor < 1) return Fail(error, "'def' needs vs.1.1");
        if (m_sawInstruction) return Fail(error, "'def' must come before the instructions");
        const DWORD constants = vertex ? kVertexShaderConstants : kPixelShaderConstants;
        if (in.dest.type != kRegConst || in.dest.number >= constants || in.dest.mask != kMaskAll ||
            in.dest.shift != 0 || in.dest.saturate) {
            return Fail(error, "'def' needs a whole constant register c0-c" + std::to_string(constants - 1));
        }
        return true;
    }
    m_sawInstruction = true;
    // Slots add up across calls. For example, 31 m4x4 use 124 slots, and an exp after them brings
    // the total to 136, so the exp fails.
    if (vertex && (m_slots += VertexSlots(in.opcode)) > kVertexSlots) {
        return Fail(error, "more than " + std::to_string(kVertexSlots) + " instruction slots");
    }
    return vertex ? CheckVertex(in, error) : CheckPixel(in, error);
}

// Vertex rules: each destination type has its own register range, sources take only negation, and
// there is no co-issue, shift or saturate.
bool CShaderValidator::CheckVertex(const SShaderInstruction& in, std::string* error) const {
    if (in.coIssue) return Fail(error, "vertex shaders have no co-issued instructions");
    if (in.hasDest) {
        const SShaderDest& d = in.dest;
        bool ok = false;
        switch (d.type) {
            case kRegTemp: ok = d.number < kVertexTemps; break;
            case kRegAddrTexture:
                // Only a0 is writable; any other number leaves ok false and gets the
                // cannot-be-written error.
                if (d.number != 0) break;
                if (in.opcode != kOpMov || d.mask != 0x1) return Fail(error, "a0 is written only by 'mov a0.x'");
                ok = true;
                break;
            case kRegRastOut: ok = d.number <= kRastPointSize; break;
            // Two colour outputs, oD0 and oD1.
            case kRegAttrOut: ok = d.number < 2; break;
            case kRegTexCrdOut: ok = d.number < kMaxStages; break;
            default: break;
        }
        if (!ok) return Fail(error, "'" + RegisterName(m_kind, d.type, d.number) + "' cannot be written");
        if (d.mask == 0 || d.mask > kMaskAll) return Fail(error, "bad write mask");
        if (d.shift != 0 || d.saturate) return Fail(error, "vertex shaders have no instruction modifiers");
    }
    for (int i = 0; i < in.sourceCount; ++i) {
        const SShaderSource& s = in.sources[i];
        // The second source of a matrix instruction names its first row, and the rows after it use
        // the following registers, so all of them must lie inside the register file. For example,
        // m4x4 reading c[n] passes only while n + 4 is at most the constant count.
        const DWORD rows = i == 1 ? MatrixRows(in.opcode) : 1;
        bool ok = false;
        switch (s.type) {
            case kRegTemp: ok = s.number + rows <= kVertexTemps; break;
            case kRegInput: ok = s.number + rows <= kVertexShaderInputs; break;
            case kRegConst: ok = s.number + rows <= kVertexShaderConstants; break;
            default: break;
        }
        if (!ok) return Fail(error, "'" + RegisterName(m_kind, s.type, s.number) + "' cannot be read here");
        // For c[a0.x + n], the range check above tested only the base n.
        if (s.relative && s.type != kRegConst) return Fail(error, "only constants are addressed through a0");
        if (s.modifier != kSrcNone && s.modifier != kSrcNeg) {
            return Fail(error, "vertex shader sources take only negation");
        }
        // The hardware had one constant read per instruction.
        for (int j = 0; j < i; ++j) {
            const SShaderSource& o = in.sources[j];
            // A repeat of the same constant, addressed the same way, is still one read. So mul r0,
            // c1, c1 passes, while mul r0, c1, c2 fails, and so does c1 with c[a0.x + 1].
            if (s.type == kRegConst && o.type == kRegConst && (o.number != s.number || o.relative != s.relative)) {
                return Fail(error, "an instruction reads one constant register at most");
            }
        }
    }
    return true;
}

bool CShaderValidator::CheckPixel(const SShaderInstruction& in, std::string* error) {
    // op is never null here, because Check rejected unknown opcodes before calling.
    const SShaderOpInfo* op = FindShaderOp(in.opcode);
    // While a texm3x sequence is open, only the opcode it expects may come next. After texm3x3pad
    // twice, any of the three closers is allowed.
    if (m_pendingMatrix && in.opcode != m_pendingMatrix &&
        !(m_pendingMatrix == kOpTexM3x3Tex && IsMatrixEnd(in.opcode))) {
        return Fail(error, "a texm3x sequence is left unfinished");
    }
    if (op->texture) return CheckPixelTexture(in, error);
    return CheckPixelArithmetic(in, error);
}

bool CShaderValidator::CheckPixelTexture(const SShaderInstruction& in, std::string* error) {
    if (m_sawArithmetic) return Fail(error, "texture instructions must come before arithmetic ones");
    if (in.coIssue) return Fail(error, "texture instructions cannot be co-issued");
    // A fifth texture instruction fails.
    if (++m_textureOps > kPixelTextureOps) return Fail(error, "too many texture instructions");
    const SShaderDest& d = in.dest;
    // A texture instruction writes a whole t register, numbered below kPixelShaderStages.
    if (d.type != kRegAddrTexture || d.number >= static_cast<DWORD>(kPixelShaderStages)) {
        return Fail(error, "texture instructions write t0-t3");
    }
    if (d.mask != kMaskAll || d.shift != 0 || d.saturate) {
        return Fail(error, "texture instructions take no write mask or modifier");
    }
    // texkill only tests its coordinates; every other texture instruction writes its register once.
    const bool writes = in.opcode != kOpTexKill;
    // Bit n of m_texturesWritten stands for tN. A second tex t1 fails, while texkill t1 after tex
    // t1 passes because texkill never sets the bit.
    if (writes && (m_texturesWritten & (1u << d.number))) {
        return Fail(error, "t" + std::to_string(d.number) + " is written twice");
    }
    for (int i = 0; i < in.sourceCount; ++i) {
        const SShaderSource& s = in.sources[i];
        // texm3x3spec's second source is its eye vector, a plain unswizzled constant, so it skips
        // the t-register rules below.
        if (in.opcode == kOpTexM3x3Spec && i == 1) {
            if (s.type != kRegConst || s.number >= kPixelShaderConstants || s.modifier != kSrcNone ||
                s.swizzle != kSwizzleIdentity) {
                return Fail(error, "texm3x3spec reads its eye vector from a constant");
            }
            continue;
        }
        // Every other source must be a t register with a lower number than the destination,
        // written earlier by a texture instruction. An instruction writing t2 from t1 needs t1
        // written first, and reading t2 or t3 fails.
        if (s.type != kRegAddrTexture || s.number >= d.number || !(m_texturesWritten & (1u << s.number))) {
            return Fail(error, "a texture instruction reads an earlier t register");
        }
        if (s.swizzle != kSwizzleIdentity || (s.modifier != kSrcNone && s.modifier != kSrcSign)) {
            return Fail(error, "a texture instruction's source takes only _bx2");
        }
    }
    const bool pad2 = in.opcode == kOpTexM3x2Pad, pad3 = in.opcode == kOpTexM3x3Pad;
    const bool rowOfMatrix = m_pendingMatrix != 0;
    // Later rows must write the very next register and read the same source as the first pad.
    if (rowOfMatrix && (d.number != m_matrixRow || in.sources[0].number != m_matrixSource)) {
        return Fail(error, "a texm3x sequence writes consecutive registers from one source");
    }
    // A closing opcode with no open sequence means its pad rows are missing.
    if (!rowOfMatrix && (in.opcode == kOpTexM3x2Tex || IsMatrixEnd(in.opcode))) {
        return Fail(error, "a texm3x sequence starts with its pad instructions");
    }
    // Example: texm3x3pad t1, t0 opens a sequence (pending texm3x3pad, source 0, next row t2).
    // texm3x3pad t2, t0 moves pending to texm3x3tex and the next row to t3. texm3x3tex t3, t0 (or
    // spec/vspec) is not a pad, so pending drops to 0. texm3x2pad t1, t0 expects texm3x2tex t2, t0
    // next.
    if (pad2 || pad3) {
        if (!rowOfMatrix) {
            m_pendingMatrix = pad2 ? kOpTexM3x2Tex : kOpTexM3x3Pad;
            m_matrixSource = in.sources[0].number;
        } else {
            m_pendingMatrix = kOpTexM3x3Tex;   // the second pad of three rows
        }
        m_matrixRow = d.number + 1;
    } else {
        m_pendingMatrix = 0;
    }
    // The bit is marked only once every check has passed.
    if (writes) m_texturesWritten |= 1u << d.number;
    return true;
}

bool CShaderValidator::CheckPixelArithmetic(const SShaderInstruction& in, std::string* error) {
    // nop neither counts nor ends the texture phase. It clears m_lastCoIssuable, so the
    // instruction after it cannot be co-issued.
    if (in.opcode == kOpNop) {
        if (in.coIssue) return Fail(error, "'nop' cannot be co-issued");
        m_lastCoIssuable = false;
        return true;
    }
    // From here on, any texture instruction fails.
    m_sawArithmetic = true;
    const SShaderDest& d = in.dest;
    // Writable registers are r0-r1 and the t registers below kPixelShaderStages.
    if (!(d.type == kRegTemp && d.number < kPixelTemps) &&
        !(d.type == kRegAddrTexture && d.number < static_cast<DWORD>(kPixelShaderStages))) {
        return Fail(error, "'" + RegisterName(m_kind, d.type, d.number) + "' cannot be written");
    }
    // Masks may be .rgb (0x7), .a (0x8) or all four (0xF).
    if (d.mask != kMaskAll && d.mask != kMaskRgb && d.mask != kMaskAlpha) {
        return Fail(error, "pixel shader write masks are .rgba, .rgb and .a");
    }
    // The allowed shifts are none, _x2, _x4 and _d2.
    if (d.shift != 0 && d.shift != kShiftX2 && d.shift != kShiftX4 && d.shift != kShiftD2) {
        return Fail(error, "bad instruction modifier");
    }
    for (int i = 0; i < in.sourceCount; ++i) {
        const SShaderSource& s = in.sources[i];
        bool ok = false;
        switch (s.type) {
            case kRegTemp: ok = s.number < kPixelTemps; break;
            // Two colour inputs, v0 and v1.
            case kRegInput: ok = s.number < 2; break;
            case kRegConst: ok = s.number < kPixelShaderConstants; break;
            case kRegAddrTexture: ok = s.number < static_cast<DWORD>(kPixelShaderStages); break;
            default: break;
        }
        if (!ok || s.relative) {
            return Fail(error, "'" + RegisterName(m_kind, s.type, s.number) + "' cannot be read here");
        }
        // A source may have no swizzle or the .a replicate; ps.1.1 also allows the .b replicate.
        if (s.swizzle != kSwizzleIdentity && s.swizzle != kReplicateAlpha &&
            !(s.swizzle == kReplicateBlue && m_minor >= 1)) {
            return Fail(error, "pixel shader sources take only the .a (or .b) replicate");
        }
        if (s.modifier > kSrcComp) return Fail(error, "bad source modifier");
    }
    if (in.opcode == kOpCnd) {
        const SShaderSource& s = in.sources[0];
        if (s.type != kRegTemp || s.number != 0 || s.swizzle != kReplicateAlpha || s.modifier != kSrcNone) {
            return Fail(error, "cnd's condition must be r0.a");
        }
    }
    // A co-issued instruction pairs with the one before it. That one must be an arithmetic
    // instruction that was not itself co-issued, and the two masks must be .rgb and .a in either
    // order. mul r0.rgb followed by +add r0.a passes, but a third co-issued instruction fails
    // because the flag is now false.
    if (in.coIssue) {
        const bool split = (m_lastMask == kMaskRgb && d.mask == kMaskAlpha) ||
                           (m_lastMask == kMaskAlpha && d.mask == kMaskRgb);
        if (!m_lastCoIssuable || !split) {
            return Fail(error, "a co-issued pair writes .rgb in one instruction and .a in the other");
        }
        m_lastCoIssuable = false;
        return true;
    }
    // Only the first of a pair counts, so eight pairs, sixteen instructions in all, still fit.
    if (++m_arithmeticOps > kPixelArithmeticOps) return Fail(error, "too many arithmetic instructions");
    m_lastCoIssuable = true;
    m_lastMask = d.mask;
    return true;
}

// Decode calls this at the end token; a texm3x sequence still open then fails.
bool CShaderValidator::Finish(std::string* error) {
    if (m_pendingMatrix) return Fail(error, "a texm3x sequence is left unfinished");
    return true;
}

bool CShaderValidator::Decode(const DWORD* tokens, std::size_t limit, ShaderKind expected, SShaderProgram* program,
                              std::size_t* tokenCount, std::string* error) {
    if (!tokens || limit == 0) return Fail(error, "no shader code");
    // The version token's high half names the kind, 0xFFFE for vertex and 0xFFFF for pixel, and
    // its low half holds major and minor. Only 1.0 and 1.1 pass.
    const DWORD version = tokens[0];
    const DWORD type = version & 0xFFFF0000u;
    const DWORD major = D3DSHADER_VERSION_MAJOR(version), minor = D3DSHADER_VERSION_MINOR(version);
    const DWORD wanted = expected == ShaderKind::Vertex ? 0xFFFE0000u : 0xFFFF0000u;
    if (type != wanted || major != 1 || minor > 1) {
        return Fail(error, std::string("not a ") + (expected == ShaderKind::Vertex ? "vs" : "ps") +
                               ".1.0 or .1.1 version token");
    }
    // program fills as decoding goes, so after a failure it holds the instructions accepted before
    // it.
    program->kind = expected;
    program->minor = minor;
    program->instructions.clear();
    CShaderValidator validator(expected, minor);
    std::size_t at = 1;
    std::size_t start = at;
    // start keeps the index of the current instruction token, so messages point to where it begins
    // even after at has moved past its parameters.
    auto at_text = [&start] { return " at token " + std::to_string(start); };
    while (true) {
        // The loop ends only at the end token. Reaching limit first is an error, which keeps every
        // read below limit.
        if (at >= limit) return Fail(error, "the shader has no end token");
        const DWORD token = tokens[at];
        start = at;
        if (token == kShaderEndToken) break;
        const DWORD opcode = token & kOpcodeMask;
        if (opcode == kOpComment) {
            // A comment token carries its length in DWORDs, and the check keeps the comment's last
            // token below limit. With limit 10 and at 7, length 2 covers tokens 8-9; at then
            // reaches 10, and the next pass reports no end token.
            const std::size_t length = (token & kCommentSizeMask) >> kCommentSizeShift;
            if (length >= limit - at) return Fail(error, "a comment runs past the end" + at_text());
            at += 1 + length;
            continue;
        }
        if (token & kParamBit) return Fail(error, "a parameter token where an instruction belongs" + at_text());
        const SShaderOpInfo* op = FindShaderOp(opcode);
        // Any bit outside the opcode, co-issue and length fields marks an unknown encoding.
        if (!op || token & ~(kOpcodeMask | kCoIssueBit | kInstLengthMask)) {
            return Fail(error, "unknown instruction token" + at_text());
        }
        const std::size_t params = ParameterTokens(*op);
        const DWORD length = (token & kInstLengthMask) >> kInstLengthShift;
        // A length field of 0 is accepted as empty; any other value must equal the parameter count
        // the op table gives.
        if (length != 0 && length != params) return Fail(error, "an instruction length does not match" + at_text());
        // This requires at + params < limit, so the parameters at at+1..at+params lie inside the
        // stream. With limit 10 and at 5, four parameters (tokens 6-9) fit and five do not.
        if (params >= limit - at) return Fail(error, "an instruction runs past the end" + at_text());
        SShaderInstruction in;
        in.opcode = opcode;
        in.coIssue = (token & kCoIssueBit) != 0;
        in.hasDest = op->hasDest;
        in.sourceCount = op->sources;
        ++at;
        if (op->hasDest) {
            // A destination token must carry the parameter bit and nothing outside the fields read
            // below.
            const DWORD p = tokens[at];
            if (!(p & kParamBit) || (p & ~(kParamBit | kRegTypeMask | kRegNumMask | kWriteMaskMask | kDstModMask |
                                           kDstShiftMask))) {
                return Fail(error, "a bad destination token" + at_text());
            }
            in.dest.type = (p & kRegTypeMask) >> kRegTypeShift;
            in.dest.number = p & kRegNumMask;
            in.dest.mask = (p & kWriteMaskMask) >> kWriteMaskShift;
            const DWORD modifier = (p & kDstModMask) >> kDstModShift;
            // Saturate is the only destination modifier accepted.
            if (modifier & ~kDstSaturate) return Fail(error, "a bad destination modifier" + at_text());
            in.dest.saturate = modifier == kDstSaturate;
            in.dest.shift = (p & kDstShiftMask) >> kDstShiftShift;
            ++at;
        }
        // def's four values follow its destination as raw tokens and are copied bit for bit. They
        // are not parameter tokens, so no bits are checked.
        if (opcode == kOpDef) {
            std::memcpy(in.constant, tokens + at, sizeof(in.constant));
            at += 4;
        }
        for (int i = 0; i < op->sources; ++i, ++at) {
            const DWORD p = tokens[at];
            if (!(p & kParamBit) || (p & ~(kParamBit | kRegTypeMask | kRegNumMask | kRelativeBit | kSwizzleMask |
                                           kSrcModMask))) {
                return Fail(error, "a bad source token" + at_text());
            }
            SShaderSource& s = in.sources[i];
            s.type = (p & kRegTypeMask) >> kRegTypeShift;
            s.number = p & kRegNumMask;
            s.relative = (p & kRelativeBit) != 0;
            s.swizzle = (p & kSwizzleMask) >> kSwizzleShift;
            s.modifier = (p & kSrcModMask) >> kSrcModShift;
        }
        // The validator's message gets the instruction's token index appended.
        std::string why;
        if (!validator.Check(in, &why)) return Fail(error, why + at_text());
        program->instructions.push_back(in);
    }
    if (!validator.Finish(error)) return false;
    // The count includes the end token. A version token, one instruction with three parameters and
    // the end token give 6.
    if (tokenCount) *tokenCount = at + 1;
    return true;
}

}  // namespace vyxPlatform::gfx
