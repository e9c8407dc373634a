/*
 * Formats parts of a decoded shader as GLSL text: float literals, vec4 constants, write masks and
 * swizzles in xyzw letters, and source modifiers written out as the arithmetic they stand for.
 */
#include "platform/gfx/vyxShaderGlsl.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace vyxPlatform::gfx {

namespace {

constexpr const char* kComponents = "xyzw";

}  // namespace

std::string CShaderGlsl::Float(float value) {
    // NaN becomes 0 and infinities are clamped to ±FLT_MAX, since GLSL has no literal for either.
    // %.9g keeps enough digits to give the same float back, and ".0" is added when the text has
    // neither '.' nor 'e', so 3 becomes "3.0".
    if (std::isnan(value)) value = 0.0f;
    value = std::fmax(-FLT_MAX, std::fmin(FLT_MAX, value));
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
    std::string out = text;
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

std::string CShaderGlsl::Vec4(const float values[4], float low, float high) {
    std::string out = "vec4(";
    for (int i = 0; i < 4; ++i) {
        out += Float(std::fmax(low, std::fmin(high, values[i]))) + (i < 3 ? ", " : ")");
    }
    return out;
}

std::string CShaderGlsl::Mask(DWORD mask) {
    std::string out;
    for (int i = 0; i < 4; ++i) {
        if (mask & (1u << i)) out += kComponents[i];
    }
    return out;
}

std::string CShaderGlsl::Swizzle(DWORD swizzle) {
    if (swizzle == kSwizzleIdentity) return "";
    std::string out = ".";
    // Each two-bit field picks a letter, lowest field first: 0x54 gives ".xyyy", and the identity
    // gives no suffix.
    for (int i = 0; i < 4; ++i) out += kComponents[(swizzle >> (2 * i)) & 3];
    return out;
}

std::string CShaderGlsl::ScalarComponent(DWORD swizzle) {
    // Only the top field, the one for w, is used: 0x54 gives ".y".
    return std::string(".") + kComponents[(swizzle >> 6) & 3];
}

std::string CShaderGlsl::Modified(const std::string& value, DWORD modifier) {
    switch (modifier) {
        case kSrcNeg: return "(-" + value + ")";
        case kSrcBias: return "(" + value + " - 0.5)";
        case kSrcBiasNeg: return "(0.5 - " + value + ")";
        case kSrcSign: return "(2.0 * " + value + " - 1.0)";
        case kSrcSignNeg: return "(1.0 - 2.0 * " + value + ")";
        case kSrcComp: return "(1.0 - " + value + ")";
        default: return value;
    }
}

}  // namespace vyxPlatform::gfx
