/*
 * Builds GLSL source text for a fixed-function program from a CProgramKey. VertexPart opens
 * vyx_VertexMain and declares the vertex colours, the position, the eye-space point `eye` and
 * `normal`. It then appends Lighting (or passes the vertex colours through), TexCoords and
 * VertexFog; these read those locals, so they must run after them. PixelPart writes vyx_PixelMain
 * as a cascade of texture stages. Each stage samples its coordinates, evaluates its colour and
 * alpha operations through Operation on Argument expressions, and stores the clamped result in
 * `current` or `temp`.
 */
#include "platform/gfx/vyxFixedFunctionGenerator.h"

#include "platform/gfx/vyxD3D8Types.h"

namespace vyxPlatform::gfx {

namespace {

// True for both bump-map colour ops. PixelPart uses it to compute an offset in one stage and apply
// it in the next.
bool IsBump(std::uint8_t op) {
    return op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE;
}

std::string N(int i) {
    return std::to_string(i);
}

// A material colour from its source: the material, or a vertex colour when COLORVERTEX holds.
std::string MaterialSource(const CProgramKey& key, std::uint8_t source, const char* material) {
    // A vertex colour is used only when the vertex carries one; otherwise the material's own
    // colour stands.
    if (source == D3DMCS_COLOR1 && key.hasDiffuse) return "vyx_v3";
    if (source == D3DMCS_COLOR2 && key.hasSpecular) return "vyx_v4";
    return material;
}

}  // namespace

std::string CFixedFunctionGenerator::VertexPart(const CProgramKey& key) {
    std::string out = "void vyx_VertexMain() {\n";
    // Missing vertex colours default to opaque white diffuse and zero specular.
    out += key.hasDiffuse ? "    vec4 vertexDiffuse = vyx_v3;\n" : "    vec4 vertexDiffuse = vec4(1.0);\n";
    out += key.hasSpecular ? "    vec4 vertexSpecular = vyx_v4;\n" : "    vec4 vertexSpecular = vec4(0.0);\n";
    // With viewport x 0 and width 640, p.x = 320 maps to 0 before the w multiply and p.x = 0 maps
    // to -1. y is flipped, so the top row maps to +1. eye and normal are zero because these
    // vertices have no eye space.
    if (key.preTransformed) {
        // Screen pixels back into Direct3D clip space; w = 1/rhw keeps interpolation perspective-correct.
        out +=
            "    vec4 p = vyx_v0;\n"
            "    float w = (p.w == 0.0) ? 1.0 : 1.0 / p.w;\n"
            "    vyx_oPos = vec4(((p.x - vyx_ViewportRect.x) / vyx_ViewportRect.z * 2.0 - 1.0) * w,\n"
            "                    (1.0 - (p.y - vyx_ViewportRect.y) / vyx_ViewportRect.w * 2.0) * w, p.z * w, w);\n"
            "    vec3 eye = vec3(0.0);\n"
            "    vec3 normal = vec3(0.0);\n";
    } else {
        // w is forced to 1 so the world-view matrix applies its translation.
        out += "    vec4 position = vec4(vyx_v0.xyz, 1.0);\n";
        // Blending needs both the key's flag and a weight in the vertex. A weight w takes w of
        // matrix 0 and 1 - w of matrix 1, e.g. 0.25 and 0.75.
        const bool blend = key.vertexBlend && key.hasWeight;
        if (blend) {
            out +=
                "    float weight = vyx_v1.x;\n"
                "    vec4 eye4 = (vyx_WorldView(0) * position) * weight + (vyx_WorldView(1) * position) * (1.0 - weight);\n";
        } else {
            out += "    vec4 eye4 = vyx_WorldView(0) * position;\n";
        }
        out +=
            "    vyx_oPos = vyx_Projection * eye4;\n"
            "    vec3 eye = eye4.xyz;\n";
        if (key.hasNormal) {
            out += blend ? "    vec3 normal = (vyx_NormalMatrix(0) * vyx_v2.xyz) * weight + (vyx_NormalMatrix(1) * vyx_v2.xyz) * (1.0 - weight);\n"
                         : "    vec3 normal = vyx_NormalMatrix(0) * vyx_v2.xyz;\n";
            // The length test keeps normalize away from a zero normal.
            if (key.normalise) out += "    if (dot(normal, normal) > 0.0) normal = normalize(normal);\n";
        } else {
            out += "    vec3 normal = vec3(0.0);\n";
        }
    }
    // Pre-transformed vertices are never lit; their colours go straight to the outputs.
    if (key.lighting && !key.preTransformed)
        Lighting(key, out);
    else
        out += "    vyx_oD0 = vertexDiffuse;\n    vyx_oD1 = vertexSpecular;\n";
    TexCoords(key, out);
    VertexFog(key, out);
    out += "}\n";
    return out;
}

void CFixedFunctionGenerator::Lighting(const CProgramKey& key, std::string& out) {
    // Each material colour comes either from the material uniform or from a vertex colour, chosen
    // by its source.
    out += "    vec4 matDiffuse = " + MaterialSource(key, key.diffuseSource, "vyx_Material[0]") + ";\n";
    out += "    vec4 matAmbient = " + MaterialSource(key, key.ambientSource, "vyx_Material[1]") + ";\n";
    out += "    vec4 matSpecular = " + MaterialSource(key, key.specularSource, "vyx_Material[2]") + ";\n";
    out += "    vec4 matEmissive = " + MaterialSource(key, key.emissiveSource, "vyx_Material[3]") + ";\n";
    out +=
        "    vec3 ambient = vyx_Ambient.rgb;\n"
        "    vec3 diffuse = vec3(0.0);\n"
        "    vec3 specular = vec3(0.0);\n";
    // Direct3D's camera looks down +z: a distant viewer sits towards -z.
    out += key.localViewer ? "    vec3 toEye = (dot(eye, eye) > 0.0) ? -normalize(eye) : vec3(0.0, 0.0, -1.0);\n"
                           : "    vec3 toEye = vec3(0.0, 0.0, -1.0);\n";
    // Lights are read from slot 0 up to the first empty type, at most 8, so a gap ends the list.
    for (int i = 0; i < 8 && key.lightTypes[i]; ++i) {
        const std::string n = N(i);
        out += "    {\n        vec3 L;\n        float att = 1.0;\n";
        if (key.lightTypes[i] == D3DLIGHT_DIRECTIONAL) {
            out += "        L = -vyx_LightDirection[" + n + "].xyz;\n";
        } else {
            // Beyond the range held in the position's w, a point or spot light gives nothing.
            // Within it, att is 1/(a.x + a.y*d + a.z*d*d), e.g. a = (1, 0.5, 0) at d = 2 gives
            // 0.5. The 1e-6 floor stops a zero sum from dividing by zero.
            out +=
                "        vec3 d = vyx_LightPosition[" + n + "].xyz - eye;\n"
                "        float dist = length(d);\n"
                "        L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, -1.0);\n"
                "        vec4 a = vyx_LightAttenuation[" + n + "];\n"
                "        att = dist > vyx_LightPosition[" + n + "].w ? 0.0 : 1.0 / max(a.x + a.y * dist + a.z * dist * dist, 1e-6);\n";
            if (key.lightTypes[i] == D3DLIGHT_SPOT) {
                // rho compares -L with the light's direction. Above cone.x the light is full, at
                // or below cone.y it is off, and between them a falloff is raised to a.w. For
                // example, cone (0.9, 0.7), rho 0.8 and a.w 1 give 0.5.
                out +=
                    "        float rho = dot(-L, vyx_LightDirection[" + n + "].xyz);\n"
                    "        vec2 cone = vyx_LightSpot[" + n + "].xy;\n"
                    "        float spot = rho > cone.x ? 1.0 : (rho <= cone.y ? 0.0 : "
                    "pow(clamp((rho - cone.y) / max(cone.x - cone.y, 1e-6), 0.0, 1.0), a.w));\n"
                    "        att *= spot;\n";
            }
        }
        // Ambient light is added whether or not the vertex has a normal or faces the light.
        out += "        ambient += vyx_LightAmbient[" + n + "].rgb * att;\n";
        // Without a normal there is no diffuse or specular term.
        if (key.hasNormal) {
            out +=
                "        float nl = dot(normal, L);\n"
                "        if (nl > 0.0) {\n"
                "            diffuse += vyx_LightDiffuse[" + n + "].rgb * (nl * att);\n";
            if (key.specularLighting)
                out +=
                    "            vec3 h = normalize(L + toEye);\n"
                    "            specular += vyx_LightSpecular[" + n + "].rgb * (pow(max(dot(normal, h), 1e-30), vyx_Material[4].x) * att);\n";
            out += "        }\n";
        }
        out += "    }\n";
    }
    // Output alphas come from the diffuse and specular material sources, unlit.
    out +=
        "    vyx_oD0 = vec4(matEmissive.rgb + matAmbient.rgb * ambient + matDiffuse.rgb * diffuse, matDiffuse.a);\n"
        "    vyx_oD1 = vec4(matSpecular.rgb * specular, matSpecular.a);\n";
}

void CFixedFunctionGenerator::TexCoords(const CProgramKey& key, std::string& out) {
    bool reflection = false;
    // `incident` is declared once, and only when some stage uses reflection.
    for (int s = 0; s < key.coordStages; ++s) reflection |= key.coords[s].generate == CProgramKey::kCameraReflection;
    if (reflection)
        out += key.localViewer ? "    vec3 incident = (dot(eye, eye) > 0.0) ? normalize(eye) : vec3(0.0, 0.0, 1.0);\n"
                               : "    vec3 incident = vec3(0.0, 0.0, 1.0);\n";
    for (int s = 0; s < key.coordStages; ++s) {
        const CProgramKey::StageCoords& c = key.coords[s];
        std::string input;
        switch (c.generate) {
        case CProgramKey::kCameraNormal: input = "vec4(normal, 1.0)"; break;
        case CProgramKey::kCameraPosition: input = "vec4(eye, 1.0)"; break;
        case CProgramKey::kCameraReflection: input = "vec4(reflect(incident, normal), 1.0)"; break;
        default: {
            // Sets numbered 8 or more count as absent.
            const int dims = c.set < 8 ? key.texDims[c.set] : 0;
            const std::string v = "vyx_v" + N(kAttribTexCoord0 + c.set);
            // A missing coordinate set gives a constant vector, which differs with and without a
            // texture matrix.
            if (dims == 0) {
                input = c.count ? "vec4(0.0, 0.0, 1.0, 0.0)" : "vec4(0.0, 0.0, 0.0, 1.0)";
            } else if (!c.count) {
                input = v;
            } else {
                // Under a texture matrix Direct3D pads the coordinates with a 1 after the last one.
                static const char* kPadded[5] = {"", "vec4(%.x, 1.0, 0.0, 0.0)", "vec4(%.xy, 1.0, 0.0)",
                                                 "vec4(%.xyz, 1.0)", "%"};
                // Indexed by the set's dimension count, 1..4. For 2 dims and an attribute vyx_vN
                // the text becomes "vec4(vyx_vN.xy, 1.0, 0.0)"; 4 dims use the attribute as it is.
                input = kPadded[dims];
                input.replace(input.find('%'), 1, v);
            }
        }
        }
        // A nonzero count applies the stage's texture matrix.
        if (c.count)
            out += "    vyx_oT[" + N(s) + "] = vyx_TexMatrix[" + N(s) + "] * " + input + ";\n";
        else
            out += "    vyx_oT[" + N(s) + "] = " + input + ";\n";
    }
}

void CFixedFunctionGenerator::VertexFog(const CProgramKey& key, std::string& out) {
    // Only per-vertex fog writes vyx_oFog here.
    if (key.fog != CProgramKey::kFogVertex) return;
    // Pre-transformed vertices and fog mode NONE take the fog factor from the specular alpha.
    if (key.preTransformed || key.vertexFogMode == D3DFOG_NONE) {
        out += "    vyx_oFog = vertexSpecular.a;\n";
        return;
    }
    out += "    float fogDepth = abs(eye.z);\n";
    switch (key.vertexFogMode) {
    // With vyx_FogParams.z = 0.01 and depth 200, EXP gives exp(-2) ≈ 0.135. The default branch,
    // taken by any other mode, gives exp(-4) ≈ 0.018.
    case D3DFOG_LINEAR: out += "    vyx_oFog = (vyx_FogParams.y - fogDepth) * vyx_FogParams.w;\n"; break;
    case D3DFOG_EXP: out += "    vyx_oFog = exp(-vyx_FogParams.z * fogDepth);\n"; break;
    default: out += "    vyx_oFog = exp(-(vyx_FogParams.z * fogDepth) * (vyx_FogParams.z * fogDepth));\n"; break;
    }
    // Clamped because linear fog outside its range falls outside 0..1.
    out += "    vyx_oFog = clamp(vyx_oFog, 0.0, 1.0);\n";
}

std::string CFixedFunctionGenerator::Argument(std::uint8_t arg) {
    std::string value;
    // Unknown selectors fall back to the running colour.
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: value = "vyx_D0"; break;
    case D3DTA_CURRENT: value = "current"; break;
    case D3DTA_TEXTURE: value = "tex"; break;
    case D3DTA_TFACTOR: value = "vyx_TFactor"; break;
    case D3DTA_SPECULAR: value = "vyx_D1"; break;
    case D3DTA_TEMP: value = "temp"; break;
    default: value = "current"; break;
    }
    // Replicate is applied before complement, so with both flags set on a texture argument the
    // result is "(1.0 - vec4(tex.a))".
    if (arg & D3DTA_ALPHAREPLICATE) value = "vec4(" + value + ".a)";
    if (arg & D3DTA_COMPLEMENT) value = "(1.0 - " + value + ")";
    return value;
}

std::string CFixedFunctionGenerator::Operation(std::uint8_t op, const std::string& a0, const std::string& a1,
                                               const std::string& a2) {
    switch (op) {
    // a1 and a2 are arguments 1 and 2; a0 is read only by MULTIPLYADD and LERP. Each mix(a2, a1,
    // f) yields a1 * f + a2 * (1 - f).
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 + " * " + a2;
    case D3DTOP_MODULATE2X: return "(" + a1 + " * " + a2 + ") * 2.0";
    case D3DTOP_MODULATE4X: return "(" + a1 + " * " + a2 + ") * 4.0";
    case D3DTOP_ADD: return a1 + " + " + a2;
    case D3DTOP_ADDSIGNED: return a1 + " + " + a2 + " - 0.5";
    case D3DTOP_ADDSIGNED2X: return "(" + a1 + " + " + a2 + " - 0.5) * 2.0";
    case D3DTOP_SUBTRACT: return a1 + " - " + a2;
    case D3DTOP_ADDSMOOTH: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", vyx_D0.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", tex.a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", vyx_TFactor.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM: return a1 + " + " + a2 + " * (1.0 - tex.a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", current.a)";
    case D3DTOP_PREMODULATE: return a1 + " * " + a2;
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return a1 + " + vec4(" + a1 + ".a) * " + a2;
    case D3DTOP_MODULATECOLOR_ADDALPHA: return a1 + " * " + a2 + " + vec4(" + a1 + ".a)";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return "vec4(1.0 - " + a1 + ".a) * " + a2 + " + " + a1;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return "(1.0 - " + a1 + ") * " + a2 + " + vec4(" + a1 + ".a)";
    // The signed dot product is replicated into every channel; two grey 0.5 inputs give 0.
    case D3DTOP_DOTPRODUCT3: return "vec4(4.0 * dot(" + a1 + ".rgb - 0.5, " + a2 + ".rgb - 0.5))";
    case D3DTOP_MULTIPLYADD: return a0 + " + " + a1 + " * " + a2;
    case D3DTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    default: return "current";   // the bump ops pass the colour on
    }
}

std::string CFixedFunctionGenerator::PixelPart(const CProgramKey& key) {
    // `current` starts as the diffuse colour, `temp` and the bump offset start at zero, and `tex`
    // is overwritten by each stage's sample.
    std::string out =
        "vec4 vyx_PixelMain() {\n"
        "    vec4 current = vyx_D0;\n"
        "    vec4 temp = vec4(0.0);\n"
        "    vec4 tex;\n"
        "    vec2 bump = vec2(0.0);\n";
    // Stage s reads coords[s] and samples through its own function vyx_Sample<s>.
    for (int s = 0; s < key.stageCount; ++s) {
        const CProgramKey::Stage& st = key.stages[s];
        const CProgramKey::StageCoords& c = key.coords[s];
        const std::string n = N(s);
        out += "    {\n        vec4 coord = vyx_T[" + n + "];\n";
        // Projection divides by the last used component: a count of 3 divides by z and 4 by w.
        // Counts below 2 are left alone.
        if (c.projected && c.count >= 2) {
            static const char* kComponent[5] = {"", "x", "y", "z", "w"};
            out += "        coord.xyz /= coord." + std::string(kComponent[c.count]) + ";\n";
        }
        // A bump stage offsets the coordinates of the stage after it.
        if (s > 0 && IsBump(key.stages[s - 1].colorOp)) out += "        coord.xy += bump;\n";
        out += "        tex = vyx_Sample" + n + "(coord);\n";
        // The stage's bump matrix turns the sampled x and y into the offset the next stage adds.
        if (IsBump(st.colorOp)) out += "        bump = vyx_BumpEnvMat[" + n + "] * tex.xy;\n";
        const std::string color = Operation(st.colorOp, Argument(st.colorArg0), Argument(st.colorArg1), Argument(st.colorArg2));
        out += "        vec4 result;\n        result.rgb = (" + color + ").rgb;\n";
        // DOTPRODUCT3 copies its result into alpha as well, overriding the alpha op. A disabled
        // alpha op keeps the running alpha.
        if (st.colorOp == D3DTOP_DOTPRODUCT3)
            out += "        result.a = result.r;\n";
        else if (st.alphaOp == D3DTOP_DISABLE)
            out += "        result.a = current.a;\n";
        else
            out += "        result.a = (" +
                   Operation(st.alphaOp, Argument(st.alphaArg0), Argument(st.alphaArg1), Argument(st.alphaArg2)) +
                   ").a;\n";
        // Every stage clamps to 0..1, so MODULATE4X results above 1 saturate before the next stage
        // reads them.
        out += std::string("        ") + (st.resultArg ? "temp" : "current") + " = clamp(result, 0.0, 1.0);\n    }\n";
    }
    // Specular is added after all stages, then clamped.
    if (key.specularEnable) out += "    current.rgb = clamp(current.rgb + vyx_D1.rgb, 0.0, 1.0);\n";
    out += "    return current;\n}\n";
    return out;
}

}  // namespace vyxPlatform::gfx
