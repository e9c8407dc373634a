/*
 * Turns vs/ps 1.x assembly text into a token stream. Assemble walks the text line by line, strips
 * comments and blanks, and reads the version line first to choose the shader kind and create a
 * CShaderAssembler. Each later line goes to Statement, which finds the mnemonic in kShaderOps and
 * parses operands through Dest and Source, both built on ParseRegister. The validator checks the
 * instruction and Encode appends its tokens. Errors are gathered per line rather than stopping;
 * any error empties the tokens, and success ends with the validator's Finish and the end token.
 */
#include "platform/gfx/vyxShaderAssembler.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/gfx/vyxShaderValidator.h"

namespace vyxPlatform::gfx {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A register number of up to four digits; the whole of `text`.
std::optional<DWORD> Number(std::string_view text) {
    // At most four digits and no sign keep the value within 9999, so the sum cannot overflow;
    // "12345", "" and "-1" are all refused.
    if (text.empty() || text.size() > 4) return std::nullopt;
    DWORD value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<DWORD>(c - '0');
    }
    return value;
}

struct SRegister {
    DWORD type = kRegTemp;
    DWORD number = 0;
    bool relative = false;
};

// `text` is lower case without spaces: "r0", "c5", "c[a0.x+5]", "opos", "od1", "ot3", "t2".
std::optional<SRegister> ParseRegister(std::string_view text, ShaderKind kind) {
    const bool vertex = kind == ShaderKind::Vertex;
    SRegister reg;
    // Vertex-only names are matched whole first; in a pixel shader they fall through and fail,
    // since 'a' and 'o' have no case below.
    if (vertex && text == "a0") return SRegister{kRegAddrTexture, 0, false};
    if (vertex && text == "opos") return SRegister{kRegRastOut, kRastPosition, false};
    if (vertex && text == "ofog") return SRegister{kRegRastOut, kRastFog, false};
    if (vertex && text == "opts") return SRegister{kRegRastOut, kRastPointSize, false};
    std::string_view digits;
    // The two-letter output prefixes must be tried before the one-letter switch: "od1" is
    // attribute output 1 and "ot3" is texture-coordinate output 3.
    if (vertex && StartsWith(text, "od")) {
        reg.type = kRegAttrOut, digits = text.substr(2);
    } else if (vertex && StartsWith(text, "ot")) {
        reg.type = kRegTexCrdOut, digits = text.substr(2);
    } else if (text.empty()) {
        return std::nullopt;
    } else {
        switch (text[0]) {
            case 'r': reg.type = kRegTemp; break;
            case 'v': reg.type = kRegInput; break;
            case 'c': reg.type = kRegConst; break;
            // 't' names a texture register only in pixel shaders, where it shares register type 3
            // with the vertex a0.
            case 't':
                if (vertex) return std::nullopt;
                reg.type = kRegAddrTexture;
                break;
            default: return std::nullopt;
        }
        digits = text.substr(1);
        // "c[a0.x+5]" and "c[5+a0.x]" both give relative constant 5, and "c[a0.x]" returns at once
        // with number 0. Without a0.x inside, the brackets hold a plain number, so "c[5]" is
        // constant 5 in either kind.
        if (reg.type == kRegConst && !digits.empty() && digits.front() == '[') {
            if (digits.back() != ']') return std::nullopt;
            std::string_view inside = digits.substr(1, digits.size() - 2);
            // a0.x, a0.x+n or n+a0.x
            if (vertex && StartsWith(inside, "a0.x")) {
                reg.relative = true;
                inside.remove_prefix(4);
                if (inside.empty()) return reg;
                if (inside.front() != '+') return std::nullopt;
                inside.remove_prefix(1);
            } else if (vertex && inside.size() > 5 && inside.substr(inside.size() - 5) == "+a0.x") {
                reg.relative = true;
                inside.remove_suffix(5);
            }
            digits = inside;
        }
    }
    const std::optional<DWORD> number = Number(digits);
    if (!number) return std::nullopt;
    reg.number = *number;
    return reg;
}

// xyzw and rgba name the same components; -1 marks any other letter, which callers treat as the
// end of a swizzle or a bad mask.
int Component(char c) {
    switch (c) {
        case 'x': case 'r': return 0;
        case 'y': case 'g': return 1;
        case 'z': case 'b': return 2;
        case 'w': case 'a': return 3;
        default: return -1;
    }
}

bool FailAssembly(std::string* error, const std::string& text) {
    *error = text;
    return false;
}

// "vs.1.1", "ps.1.0", also written "vs_1_1".
std::optional<DWORD> ParseVersion(std::string_view statement) {
    const std::string text = Lower(statement);
    // Exactly six characters with matching separators, major 1 and minor 0 or 1: "VS_1_1" passes
    // after lower-casing, while "vs.1_1" and "vs.2.0" do not.
    if (text.size() != 6 || (text[2] != '.' && text[2] != '_') || text[4] != text[2] || text[3] != '1' ||
        (text[5] != '0' && text[5] != '1')) {
        return std::nullopt;
    }
    const DWORD minor = static_cast<DWORD>(text[5] - '0');
    // The Direct3D version macros put 0xFFFE (vertex) or 0xFFFF (pixel) in the high word, which
    // Assemble reads back to choose the kind.
    if (StartsWith(text, "vs")) return D3DVS_VERSION(1, minor);
    if (StartsWith(text, "ps")) return D3DPS_VERSION(1, minor);
    return std::nullopt;
}

}  // namespace

CShaderAssembler::CShaderAssembler(ShaderKind kind, DWORD minor) : m_kind(kind), m_validator(kind, minor) {}

bool CShaderAssembler::Dest(std::string_view text, SShaderDest* dest, std::string* error) const {
    const std::size_t dot = text.find('.');
    const std::string_view name = text.substr(0, dot);
    const std::optional<SRegister> reg = ParseRegister(name, m_kind);
    if (!reg || reg->relative) return FailAssembly(error, "bad register '" + std::string(text) + "'");
    dest->type = reg->type;
    dest->number = reg->number;
    dest->mask = 0xF;
    if (dot != std::string_view::npos) {
        const std::string_view letters = text.substr(dot + 1);
        DWORD mask = 0;
        int last = -1;
        // Mask letters must come in strictly rising component order: "r0.xz" gives mask 5, while
        // "r0.zx", "r0.xx" and an unknown letter fail because their component is not above the
        // last one; "r0." has no letters, leaves mask 0 and fails.
        for (char c : letters) {
            const int comp = Component(c);
            if (comp <= last) return FailAssembly(error, "bad write mask '" + std::string(letters) + "'");
            mask |= 1u << comp;
            last = comp;
        }
        if (mask == 0) return FailAssembly(error, "bad write mask '" + std::string(letters) + "'");
        dest->mask = mask;
    }
    return true;
}

bool CShaderAssembler::Source(std::string_view text, SShaderSource* source, std::string* error) const {
    const std::string whole(text);
    bool negate = false, complement = false;
    // '-' is read before "1-", so "-1-r0" sets both and is refused once the suffixes are read.
    if (StartsWith(text, "-")) negate = true, text.remove_prefix(1);
    if (StartsWith(text, "1-")) complement = true, text.remove_prefix(2);
    // The register ends at the first '.' or '_' outside brackets.
    std::size_t end = 0;
    int depth = 0;
    // Depth tracking keeps the dot in "c[a0.x+2].x" from ending the register early, so the
    // register is "c[a0.x+2]".
    for (; end < text.size(); ++end) {
        if (text[end] == '[') ++depth;
        if (text[end] == ']') --depth;
        if (depth == 0 && (text[end] == '.' || text[end] == '_')) break;
    }
    const std::optional<SRegister> reg = ParseRegister(text.substr(0, end), m_kind);
    if (!reg) return FailAssembly(error, "bad register '" + whole + "'");
    source->type = reg->type;
    source->number = reg->number;
    source->relative = reg->relative;
    bool bias = false, sign = false, swizzled = false;
    text.remove_prefix(end);
    // Suffixes may come in any order, each at most once, and _bias and _bx2 exclude each other:
    // "r0.x_bx2" and "r0_bx2.x" are both accepted.
    while (!text.empty()) {
        if (StartsWith(text, "_bias") && !bias && !sign) {
            bias = true, text.remove_prefix(5);
        } else if (StartsWith(text, "_bx2") && !bias && !sign) {
            sign = true, text.remove_prefix(4);
        } else if (text.front() == '.' && !swizzled) {
            text.remove_prefix(1);
            std::size_t n = 0;
            int comps[4] = {0, 1, 2, 3};
            while (n < text.size() && n < 4 && Component(text[n]) >= 0) {
                comps[n] = Component(text[n]);
                ++n;
            }
            if (n == 0) return FailAssembly(error, "bad swizzle in '" + whole + "'");
            // A short swizzle repeats its last component: ".xy" becomes x y y y, packed two bits
            // each from the low end as 0 | 1<<2 | 1<<4 | 1<<6 = 0x54. Letters past the fourth stay
            // in the text and fail as a bad source.
            for (std::size_t i = n; i < 4; ++i) comps[i] = comps[n - 1];
            source->swizzle = static_cast<DWORD>(comps[0] | comps[1] << 2 | comps[2] << 4 | comps[3] << 6);
            swizzled = true;
            text.remove_prefix(n);
        } else {
            return FailAssembly(error, "bad source '" + whole + "'");
        }
    }
    // The complement can't be combined with any other modifier; otherwise negation selects the
    // negated form of bias or sign.
    if (complement && (negate || bias || sign)) return FailAssembly(error, "bad source modifiers in '" + whole + "'");
    if (complement) source->modifier = kSrcComp;
    else if (bias) source->modifier = negate ? kSrcBiasNeg : kSrcBias;
    else if (sign) source->modifier = negate ? kSrcSignNeg : kSrcSign;
    else source->modifier = negate ? kSrcNeg : kSrcNone;
    return true;
}

bool CShaderAssembler::Statement(std::string_view statement, std::vector<DWORD>* tokens, std::string* error) {
    SShaderInstruction in;
    if (StartsWith(statement, "+")) {
        in.coIssue = true;
        statement = Trim(statement.substr(1));
    }
    std::size_t space = 0;
    while (space < statement.size() && !std::isspace(static_cast<unsigned char>(statement[space]))) ++space;
    const std::string mnemonic = Lower(statement.substr(0, space));
    // Operands in lower case without spaces, split at commas.
    std::vector<std::string> operands;
    std::string rest;
    // All spaces inside the operands are removed, so "c[ a0.x + 5 ]" reaches ParseRegister as
    // "c[a0.x+5]". A doubled or trailing comma yields an empty operand that later fails to parse.
    for (char c : statement.substr(space)) {
        const auto byte = static_cast<unsigned char>(c);
        if (!std::isspace(byte)) rest += static_cast<char>(std::tolower(byte));
    }
    if (!rest.empty()) {
        std::size_t from = 0;
        while (true) {
            const std::size_t comma = rest.find(',', from);
            operands.push_back(rest.substr(from, comma - from));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
    }
    // Instruction modifiers follow the name: mul_x2_sat.
    const std::size_t underscore = mnemonic.find('_');
    const std::string name = mnemonic.substr(0, underscore);
    const SShaderOpInfo* op = nullptr;
    for (const SShaderOpInfo& candidate : kShaderOps) {
        if (name == candidate.name) op = &candidate;
    }
    if (!op) return FailAssembly(error, "unknown instruction '" + mnemonic + "'");
    in.opcode = op->opcode;
    // Each '_' segment is one modifier: "mul_x2_sat" yields "_x2" and then "_sat". Saturation may
    // appear once, with at most one of _x2, _x4 and _d2; a trailing '_' is an unknown modifier.
    for (std::size_t at = underscore; at != std::string::npos;) {
        const std::size_t next = mnemonic.find('_', at + 1);
        const std::string modifier = mnemonic.substr(at, next - at);
        if (modifier == "_sat" && !in.dest.saturate) in.dest.saturate = true;
        else if (modifier == "_x2" && !in.dest.shift) in.dest.shift = kShiftX2;
        else if (modifier == "_x4" && !in.dest.shift) in.dest.shift = kShiftX4;
        else if (modifier == "_d2" && !in.dest.shift) in.dest.shift = kShiftD2;
        else return FailAssembly(error, "unknown instruction modifier '" + modifier + "'");
        at = next;
    }
    // The operand count equals the parameter tokens: destination plus sources, plus four constants
    // for def, so "def c0, 1, 0, 0.5f, 1" takes five operands.
    const std::size_t expected = ParameterTokens(*op);
    if (operands.size() != expected) {
        return FailAssembly(error, "'" + name + "' takes " + std::to_string(expected) + " operands");
    }
    in.hasDest = op->hasDest;
    in.sourceCount = op->sources;
    if (op->hasDest && !Dest(operands[0], &in.dest, error)) return false;
    if (op->opcode == kOpDef) {
        for (int i = 0; i < 4; ++i) {
            std::string_view number = operands[1 + i];
            // A trailing 'f' and a leading '+' are dropped because from_chars accepts neither; the
            // whole remainder must then parse as one float.
            if (!number.empty() && number.back() == 'f') number.remove_suffix(1);
            if (!number.empty() && number.front() == '+') number.remove_prefix(1);
            const char* first = number.data();
            const char* last = first + number.size();
            const auto result = std::from_chars(first, last, in.constant[i]);
            if (number.empty() || result.ec != std::errc() || result.ptr != last) {
                return FailAssembly(error, "bad number '" + operands[1 + i] + "'");
            }
        }
    }
    for (int i = 0; i < op->sources; ++i) {
        if (!Source(operands[1 + i], &in.sources[i], error)) return false;
    }
    // Only instructions the validator accepts are encoded, so a refused line adds no tokens.
    if (!m_validator.Check(in, error)) return false;
    Encode(in, tokens);
    return true;
}

void CShaderAssembler::Encode(const SShaderInstruction& in, std::vector<DWORD>* tokens) {
    tokens->push_back(in.opcode | (in.coIssue ? kCoIssueBit : 0));
    if (in.hasDest) {
        const SShaderDest& d = in.dest;
        // For "mov_sat r1.xy, v0" the destination token is 0x80000000 | 1 | 3<<16 | 1<<20 =
        // 0x80130001, and the source is 0x80000000 | 1<<28 | 0xE4<<16 = 0x90E40000.
        tokens->push_back(kParamBit | (d.type << kRegTypeShift) | d.number | (d.mask << kWriteMaskShift) |
                          ((d.saturate ? kDstSaturate : 0) << kDstModShift) | (d.shift << kDstShiftShift));
    }
    if (in.opcode == kOpDef) {
        for (float value : in.constant) {
            DWORD bits = 0;
            // memcpy moves the float's bits into the token without casting pointers between types.
            std::memcpy(&bits, &value, sizeof(bits));
            tokens->push_back(bits);
        }
    }
    for (int i = 0; i < in.sourceCount; ++i) {
        const SShaderSource& s = in.sources[i];
        tokens->push_back(kParamBit | (s.type << kRegTypeShift) | s.number | (s.relative ? kRelativeBit : 0) |
                          (s.swizzle << kSwizzleShift) | (s.modifier << kSrcModShift));
    }
}

bool CShaderAssembler::Assemble(const char* text, std::size_t length, std::vector<DWORD>* tokens,
                                std::string* errors) {
    tokens->clear();
    errors->clear();
    const std::string_view source = text ? std::string_view(text, length) : std::string_view();
    std::unique_ptr<CShaderAssembler> assembler;
    int lineNumber = 0;
    auto report = [&](int line, const std::string& message) {
        *errors += "(" + std::to_string(line) + "): error: " + message + "\n";
    };
    std::size_t from = 0;
    while (from < source.size()) {
        std::size_t end = source.find('\n', from);
        if (end == std::string_view::npos) end = source.size();
        std::string_view line = source.substr(from, end - from);
        from = end + 1;
        ++lineNumber;
        // Whichever of ';' and "//" comes first starts the comment; when neither occurs, both
        // finds return npos and the whole line is kept.
        line = line.substr(0, std::min(line.find(';'), line.find("//")));
        line = Trim(line);
        if (line.empty()) continue;
        // The first non-blank line must be the version: it creates the assembler, and anything
        // else ends assembly at once with a single error.
        if (!assembler) {
            const std::optional<DWORD> version = ParseVersion(line);
            if (!version) {
                report(lineNumber, "the shader must begin with its version (vs.1.0, vs.1.1, ps.1.0 or ps.1.1)");
                return false;
            }
            tokens->push_back(*version);
            const ShaderKind kind = (*version & 0xFFFF0000u) == 0xFFFE0000u ? ShaderKind::Vertex : ShaderKind::Pixel;
            assembler.reset(new CShaderAssembler(kind, D3DSHADER_VERSION_MINOR(*version)));
            continue;
        }
        std::string error;
        // An error does not stop the loop, so every refused line is reported in one pass.
        if (!assembler->Statement(line, tokens, &error)) report(lineNumber, error);
    }
    if (!assembler) {
        report(std::max(lineNumber, 1), "the shader has no version (vs.1.0, vs.1.1, ps.1.0 or ps.1.1)");
        return false;
    }
    std::string error;
    // The validator's closing check runs only when every line was accepted, and its error is
    // placed on the last line.
    if (errors->empty() && !assembler->m_validator.Finish(&error)) report(lineNumber, error);
    if (!errors->empty()) {
        // Any error discards all tokens, so callers never see a partial stream; the end token is
        // added only on success.
        tokens->clear();
        return false;
    }
    tokens->push_back(kShaderEndToken);
    return true;
}

}  // namespace vyxPlatform::gfx
