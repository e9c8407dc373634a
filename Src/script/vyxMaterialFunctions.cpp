// The material dispatcher: Materials.lua and the game's scripts define and change the engine's
// named materials through it. Beside it, the functions that give a model's template its vertex
// deformers and its ".waf" shader set.
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <strings.h>

#include "content/models/vyxDeformer.h"
#include "content/models/vyxFinDeformer.h"
#include "content/models/vyxPMTemplate.h"
#include "content/models/vyxSineWaveDeformer.h"
#include "content/models/vyxTwistDeformer.h"
#include "content/models/vyxWAF.h"
#include "content/models/vyxWingsDeformer.h"
#include "content/textures/vyxMaterial.h"
#include "engine/vyxLog.h"
#include "engine/vyxScene.h"
#include "engine/vyxStringUtil.h"
#include "script/host/vyxScriptArgs.h"
#include "script/vyxObjectFunctions.h"
#include "script/vyxScriptFunctions.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace vyxLib {

namespace {

// Numbered in this order.
constexpr std::array<const char*, 21> kMaterialCommands = {
    "clear",  "reset",         "=",           "diffuse",       "ambient",        "specular",      "emissive",
    "power",  "envmapname",    "envmapcolor", "mipmaplodbias", "maxmiplevel",    "mixmode",       "facets",
    "reflectmapname", "paintmapname", "receiveshadow", "illumination", "render2texture", "useuvoffset", "nofilter",
};

// A render target's side: beyond it a script's number is a mistake, not a picture.
constexpr int kMaxRenderSize = 4096;

// luaL_checkstring raises a Lua error for an argument that is not a string. Lowering the copy lets
// material names and command words match whatever case the script used.
std::string CheckLowerString(lua_State* L, int index) { return ToLower(luaL_checkstring(L, index)); }

D3DCOLORVALUE CheckColour(lua_State* L, int first) {
    // Four numbers are read from stack index first onward, in D3DCOLORVALUE's r, g, b, a order.
    // For example, Material("rock", "diffuse", 1, 0.5, 0.5, 1) reads stack 3 to 6 as r=1, g=0.5,
    // b=0.5, a=1.
    const auto at = [L, first](int i) { return static_cast<float>(luaL_checknumber(L, first + i)); };
    return {at(0), at(1), at(2), at(3)};
}

// A switch word: "true", "yes" or "1" sets, "false", "no" or "0" clears, others leave it.
void SetSwitchWord(bool& target, const std::string& word) {
    // Both tests run. A word that matches neither list, such as "on", leaves the target as it was.
    if (word == "true" || word == "yes" || word == "1") target = true;
    if (word == "false" || word == "no" || word == "0") target = false;
}

// A map name loads its texture at once; a name that does not load is forgotten.
void SetMapName(CEngine& engine, std::string& target, const char* name) {
    // An empty name clears the map without trying to load anything.
    target = name;
    if (!target.empty() && !engine.LoadTexture(".\\Textures\\", target, 0xFFFFFFFF, D3DFMT_UNKNOWN)) target.clear();
}

// As atof reads it: text that does not begin with a number gives 0.
float TextFloat(const std::string& text) { return static_cast<float>(std::atof(text.c_str())); }

// atoi's reading of the text, held to the int range instead of overflowing.
int TextInt(const std::string& text) {
    // strtol saturates at the long limits, and the clamp narrows those to int. For example, with a
    // 64-bit long, "3000000000" becomes 2147483647.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// Deformer kinds and command words in VertexShader are matched without case.
bool SameKind(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

}  // namespace

// Both strings are checked before the engine is looked up, so a wrong argument type raises a
// script error even when there is no engine. An unknown command returns silently.
int VYX_Material(lua_State* L) {
    const std::string name = CheckLowerString(L, 1);
    const std::string command = CheckLowerString(L, 2);
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    const auto found = std::find(kMaterialCommands.begin(), kMaterialCommands.end(), command);
    if (found == kMaterialCommands.end()) return 0;
    // The command's position in kMaterialCommands, e.g. "diffuse" is 3 and "nofilter" is 20; the
    // switch below uses these numbers.
    const int index = static_cast<int>(found - kMaterialCommands.begin());
    // An empty name addresses the whole set. Only clear and reset act on it; every other command
    // is ignored.
    if (name.empty()) {
        if (index == 0) engine->ClearMaterials();
        if (index == 1) engine->ResetMaterials();
        return 0;
    }
    // The named material is looked up before any command runs. "clear" (case 0) with a name does
    // nothing beyond this lookup.
    CMaterial& m = *engine->GetMaterial(name);
    switch (index) {
        case 0: break;
        case 1: m.Reset(); break;
        case 2:
            // The copy happens only when the source exists and is a different material; copying a
            // material onto itself is skipped.
            if (const CMaterial* source = engine->FindMaterial(luaL_checkstring(L, 3)); source && source != &m)
                m.CopyFrom(*source);
            break;
        case 3: m.colours.Diffuse = CheckColour(L, 3); break;
        case 4: m.colours.Ambient = CheckColour(L, 3); break;
        case 5: m.colours.Specular = CheckColour(L, 3); break;
        case 6: m.colours.Emissive = CheckColour(L, 3); break;
        case 7: m.colours.Power = static_cast<float>(luaL_checknumber(L, 3)); break;
        case 8: SetMapName(*engine, m.envMapName, luaL_checkstring(L, 3)); break;
        case 9: {
            const D3DCOLORVALUE c = CheckColour(L, 3);
            using kivMath::ColourByte;
            // Packs the colour into one word: alpha in the top byte, then red, green and blue.
            m.envColour = ColourByte(c.a) << 24 | ColourByte(c.r) << 16 | ColourByte(c.g) << 8 | ColourByte(c.b);
            break;
        }
        case 10: m.mipLodBias = static_cast<float>(luaL_checknumber(L, 3)); break;
        case 11: m.maxMipLevel = static_cast<DWORD>(ScriptInt(luaL_checknumber(L, 3))); break;
        case 12: {
            const std::string mode = CheckLowerString(L, 3);
            // Any other mode word leaves the mix mode unchanged.
            if (mode == "blend") m.mixMode = CMaterial::MIX_BLEND;
            if (mode == "add") m.mixMode = CMaterial::MIX_ADD;
            break;
        }
        case 13: SetSwitchWord(m.facets, CheckLowerString(L, 3)); break;
        case 14: SetMapName(*engine, m.reflectMapName, luaL_checkstring(L, 3)); break;
        case 15: SetMapName(*engine, m.paintMapName, luaL_checkstring(L, 3)); break;
        case 16: SetSwitchWord(m.receiveShadow, CheckLowerString(L, 3)); break;
        case 17: {
            const D3DCOLORVALUE c = CheckColour(L, 3);
            m.illumination = kivMath::Vector4D(c.r, c.g, c.b, c.a);
            break;
        }
        case 18:
            // Only a positive third argument switches rendering on. Width and height default to
            // 512 and are limited by kMaxRenderSize through LimitCount. The interval defaults to
            // 0.0333333.
            m.renderToTexture = luaL_optnumber(L, 3, 0) > 0;
            m.renderFunction = luaL_optstring(L, 4, "");
            m.renderWidth = LimitCount(ScriptOptInt(L, 5, 512), kMaxRenderSize, "Material", "render2texture width");
            m.renderHeight = LimitCount(ScriptOptInt(L, 6, 512), kMaxRenderSize, "Material", "render2texture height");
            m.renderInterval = static_cast<float>(luaL_optnumber(L, 7, 0.0333333));
            break;
        // useuvoffset's number is optional, and an absent one switches it off; nofilter requires
        // its number.
        case 19: m.useUVOffset = luaL_optnumber(L, 3, 0) > 0; break;
        case 20: m.noFilter = luaL_checknumber(L, 3) > 0; break;
    }
    return 0;
}

int VYX_VertexShader(lua_State* L) {
    // All six arguments are read before the template is tested, and the strings default to empty.
    // "param" retunes existing deformers, "TimeOut" sets the template's timeout, and any other
    // word names a new deformer.
    CPMTemplate* tmpl = LuaToTemplate(L, 1);
    const std::string kind = luaL_optstring(L, 2, "");
    const std::string a = luaL_optstring(L, 3, "");
    const std::string b = luaL_optstring(L, 4, "");
    const std::string c = luaL_optstring(L, 5, "");
    const std::string d = luaL_optstring(L, 6, "");
    if (!tmpl) return 0;
    if (SameKind(kind, "param")) {
        for (const auto& deformer : tmpl->Deformers()) {
            // Every deformer whose kind name matches a is given new p and q values, not only the
            // first one.
            if (!SameKind(a, deformer->GetKindName())) continue;
            // Text that is not a number sets 0.
            deformer->p = TextFloat(b);
            deformer->q = TextFloat(c);
        }
    } else if (SameKind(kind, "TimeOut")) {
        tmpl->SetTimeOut(TextInt(a));
    } else {
        std::unique_ptr<CDeformer> deformer;
        if (SameKind(kind, "SineWave")) {
            // The argument order differs per kind: Wings takes d as its third number and c as its
            // text, and Twist uses only a, b and c.
            deformer = std::make_unique<CSineWaveDeformer>(TextFloat(a), TextFloat(b), TextInt(c), d);
        } else if (SameKind(kind, "Fin")) {
            deformer = std::make_unique<CFinDeformer>(TextFloat(a), TextFloat(b), TextFloat(c), d);
        } else if (SameKind(kind, "Twist")) {
            deformer = std::make_unique<CTwistDeformer>(TextFloat(a), TextFloat(b), c);
        } else if (SameKind(kind, "Wings")) {
            deformer = std::make_unique<CWingsDeformer>(TextFloat(a), TextFloat(b), TextFloat(d), c);
        }
        // An unknown kind leaves deformer null, so nothing is added. When the change is refused,
        // unique_ptr frees the new deformer. Otherwise release hands ownership to the template.
        if (deformer && !CDeformer::RefusesChange("VertexShader", tmpl->IsDeforming()))
            tmpl->AddDeformer(deformer.release());
    }
    return 0;
}

int VYX_LoadWAFShaders(lua_State* L) {
    CPMTemplate* tmpl = LuaToTemplate(L, 1);
    const char* file = luaL_optstring(L, 2, "");
    // A template keeps the first set it is given.
    if (!tmpl || tmpl->GetWAF() || CDeformer::RefusesChange("LoadWAFShaders", tmpl->IsDeforming())) return 0;
    // The file name defaults to empty when the script gives none.
    tmpl->MakeWAF()->Load(tmpl, file);
    // The set blends and advances every frame, drawn or not.
    tmpl->SetUpdatable(true);
    return 0;
}

int VYX_SetWAFPhase(lua_State* L) {
    CPMTemplate* tmpl = LuaToTemplate(L, 1);
    const int phase = ScriptOptInt(L, 2, 0);
    // The phase defaults to 0. Nothing happens without a template or before LoadWAFShaders has
    // given it a set.
    if (CWAF* waf = tmpl ? tmpl->GetWAF() : nullptr) waf->SetPhase(phase);
    return 0;
}

int VYX_SetWAFFactor(lua_State* L) {
    CPMTemplate* tmpl = LuaToTemplate(L, 1);
    // The factor defaults to 0.05 and is passed together with the template.
    const float factor = ScriptOptFloat(L, 2, 0.05);
    if (CWAF* waf = tmpl ? tmpl->GetWAF() : nullptr) waf->SetFactor(tmpl, factor);
    return 0;
}

int VYX_GetWAFPeriod(lua_State* L) {
    CPMTemplate* tmpl = LuaToTemplate(L, 1);
    // The index selects a deformer in the template's list and defaults to 0.
    const int index = ScriptOptInt(L, 2, 0);
    if (!tmpl) return 0;
    const auto& deformers = tmpl->Deformers();
    float value = 0.0f;
    // Without a set, or with the index outside the list, 0 is still pushed. For example, index 3
    // on a template with three deformers gives 0. Only a handle that is not a template returns
    // nothing.
    if (tmpl->GetWAF() && index >= 0 && static_cast<size_t>(index) < deformers.size())
        value = CWAF::GetRunningValue(*deformers[static_cast<size_t>(index)]);
    lua_pushnumber(L, value);
    return 1;
}

const std::vector<ScriptFunction>& MaterialScriptFunctions() {
    // The names scripts call, each bound to the function that runs it.
    static const std::vector<ScriptFunction> functions = {
        {"Material", VYX_Material},
        {"VertexShader", VYX_VertexShader},
        {"LoadWAFShaders", VYX_LoadWAFShaders},
        {"SetWAFPhase", VYX_SetWAFPhase},
        {"GetWAFPeriod", VYX_GetWAFPeriod},
        {"SetWAFFactor", VYX_SetWAFFactor},
    };
    return functions;
}

}  // namespace vyxLib
