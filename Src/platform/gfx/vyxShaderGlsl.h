// GLSL text for the parts of shader instructions the vertex and pixel writers share: literals,
// write masks, swizzles and source modifiers.
#pragma once

#include <string>

#include "platform/gfx/vyxShaderCode.h"

namespace vyxPlatform::gfx {

class CShaderGlsl {
public:
    // A float literal GLSL reads back to the same value (NaN as 0, infinities as the largest float).
    static std::string Float(float value);
    // vec4(...) of four values clamped to low..high.
    static std::string Vec4(const float values[4], float low, float high);
    // "xz" for components 0 and 2.
    static std::string Mask(DWORD mask);
    // ".yxzw", or nothing for the identity.
    static std::string Swizzle(DWORD swizzle);
    // ".w" of the swizzle: what the scalar instructions read.
    static std::string ScalarComponent(DWORD swizzle);
    // `value` under a source modifier (negation, bias, sign scaling, complement).
    static std::string Modified(const std::string& value, DWORD modifier);
};

}  // namespace vyxPlatform::gfx
