// The names the GLSL programs of the device share. Every draw runs one program made of a vertex
// part and a pixel part. A vertex part is either the fixed-function one the pipeline generates
// from the device state or a translated vs.1.x shader; a pixel part is either the generated texture
// stage cascade or a translated ps.1.x shader. The shader translator (vyxShaderTranslator) writes
// only function bodies; the program builder (vyxGLProgramBuilder) wraps them with the declarations
// below and with what Direct3D does around a shader: clip planes, the position fix-up, fog, alpha
// test.
//
// GLSL version: "#version 330 compatibility" (the builder writes it).
//
// Vertex inputs
//   Fixed function: locations kAttrib* below. Positions are vec4 (w = 1 for XYZ; XYZRHW keeps rhw
//   in w); D3DCOLOR attributes are fed as GL_BGRA normalised bytes, so they read as (r, g, b, a).
//   Vertex shaders: input register vN is `in vec4 vyx_v<N>` at location N (N = 0..15); the builder
//   declares all sixteen; missing components read as (0, 0, 0, 1).
//
// Vertex body (translated vs.1.x): defines `void vyx_VertexMain()`, which reads vyx_v0..vyx_v15 and
//   `uniform vec4 vyx_VSConst[96]` and writes these globals the builder declares and initialises:
//     vec4 vyx_oPos;             // clip position in Direct3D's convention (z in 0..w)
//     vec4 vyx_oD0, vyx_oD1;     // colours (initialised to (0,0,0,0)... the builder clamps them to 0..1)
//     vec4 vyx_oT[8];            // texture coordinates (initialised to (0,0,0,1))
//     float vyx_oFog;            // fog factor when vertex fog is used (initialised to 1)
//     float vyx_oPts;            // point size (initialised to 1)
//   a0.x is the body's own `ivec4` local.
//
// Varyings (vertex part → pixel part), declared by the builder as far as the pixel part reads
// them (a translated pixel body always has vyx_D0, vyx_D1 and vyx_T[0..3]):
//     vec4 vyx_D0, vyx_D1;       // diffuse and specular, 0..1
//     vec4 vyx_T[8];             // texture coordinates as the vertex part wrote them
//     float vyx_FogCoord;        // eye depth for table fog, or the vertex fog factor (with fog only)
//   With WRAPn set, the builder puts a geometry part between them for triangle draws: the vertex
//   part then writes these in the block `out vyx_Vertex { ... };` (same names), and the geometry
//   part moves the wrapped components of vyx_T[n] the short way round before the pixel part.
//
// Pixel body (translated ps.1.x): defines `vec4 vyx_PixelMain()`, which reads vyx_D0, vyx_D1,
//   vyx_T[], `uniform vec4 vyx_PSConst[8]`, samples stage i through `vyx_Sampler<i>` (declared by
//   the builder as sampler2D or samplerCube as the bound texture is; a stage with no texture reads
//   as opaque white, which the builder provides through `vec4 vyx_Sample<i>(vec4 coord)` for
//   2D (coord.xy) and cube (coord.xyz) alike), texbem uses `uniform mat2 vyx_BumpEnvMat[8]`
//   (columns (BUMPENVMAT00, BUMPENVMAT01) and (BUMPENVMAT10, BUMPENVMAT11), so that M * (du, dv)
//   is the offset), texbeml also `uniform vec2 vyx_BumpEnvLuminance[8]` (BUMPENVLSCALE,
//   BUMPENVLOFFSET; a body names it only when it uses texbeml), and returns r0. texkill may
//   `discard`.
//   Signed textures (V8U8) sample as -1..1 (GL_RG8_SNORM); others 0..1.
//
// Uniforms that change at most a few times a frame (projection, viewport, fog, material, ambient,
// clip planes, texture factor, alpha reference) live in the std140 block `vyx_Frame` both parts
// declare alike, bound once at kFrameBlockBinding and laid out as SFrameUniforms; the per-object
// ones (matrices, lights, shader constants) stay plain uniforms, the only ones a draw copies.
//
// Render targets hold Direct3D's rows top-down (row 0 of the GL storage is the top row), so that
// texture coordinates address rendered and loaded textures alike; the builder's position fix-up
// turns Direct3D clip space into GL's for that storage: x' = x + w/W, y' = -y + w/H (half-pixel
// centres, W and H the viewport size), z' = 2z - w. The y mirror swaps the winding: Direct3D's
// clockwise is GL's counter-clockwise in that storage.
#pragma once

#include <cstdint>

namespace vyxPlatform::gfx {

enum FixedAttribute : int {
    kAttribPosition = 0,
    kAttribBlendWeight = 1,
    kAttribNormal = 2,
    kAttribDiffuse = 3,
    kAttribSpecular = 4,
    kAttribTexCoord0 = 5,  // 5..12 for sets 0..7
};

constexpr int kVertexShaderInputs = 16;
constexpr int kVertexShaderConstants = 96;
constexpr int kVertexTemps = 12;
constexpr int kPixelShaderConstants = 8;
constexpr int kMaxStages = 8;
constexpr int kPixelShaderStages = 4;

constexpr unsigned kFrameBlockBinding = 0;

// The vyx_Frame block as std140 lays it out (every member a whole vec4 or more but the last two).
struct SFrameUniforms {
    float projection[16];
    float viewportRect[4];    // X, Y, width, height
    float fogParams[4];       // start, end, density, 1/(end - start)
    float material[20];       // diffuse, ambient, specular, emissive, (power)
    float ambient[4];
    float clipPlane[24];      // world planes carried into Direct3D clip space
    float textureFactor[4];
    float fogColor[4];
    float alphaRef;
    std::uint32_t fogFromZ;   // a GLSL bool
    float padding[2];
};
static_assert(sizeof(SFrameUniforms) == 336, "std140 layout of vyx_Frame");

// What a stage's sampler is, part of every program key.
enum class TextureKind : std::uint8_t { None = 0, Tex2D = 1, Cube = 2 };

}  // namespace vyxPlatform::gfx
