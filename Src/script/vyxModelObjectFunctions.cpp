// The model object functions: switching a model object's template, choosing its animation and
// frame, reading helper points and bone positions, extra bone transforms, and its display and
// detail switches. Every handle goes through the live-object registry; a handle of the wrong kind
// does nothing.
#include <cmath>
#include <cstring>
#include <string>

#include "content/models/vyxDeformer.h"
#include "content/models/vyxPMObject.h"
#include "content/models/vyxPMTemplate.h"
#include "engine/vyxScene.h"
#include "engine/vyxStringUtil.h"
#include "environment/effects/vyxParticleSource.h"
#include "script/host/vyxScriptArgs.h"
#include "script/vyxEffectFunctions.h"
#include "script/vyxObjectFunctions.h"
#include "script/vyxScriptFunctions.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace vyxLib {

namespace {

// The model object's switches are on for any value that truncates to something other than 0.
bool OptSwitch(lua_State* L, int index, double def) { return ScriptOptInt(L, index, def) != 0; }

// The first argument is taken only as a model object; a handle of any other kind gives null.
CPMObject* ModelAt(lua_State* L) { return LuaToPMObject(L, 1); }

// Frames are floats; bone matrices are kept per whole frame. A frame no int can hold plays frame 0.
int WholeFrame(float frame) {
    // Truncates toward zero, e.g. 12.7 gives 12 and -3.9 gives -3. NaN, infinity or 3e9 give 0.
    // The 2e9 bound keeps the conversion below INT_MAX, where static_cast would be undefined.
    return std::isfinite(frame) && std::fabs(frame) < 2.0e9f ? static_cast<int>(frame) : 0;
}

void PushFixedText(lua_State* L, const char* text, std::size_t capacity) {
    // strnlen stops at the field's capacity. A name that fills the field without a terminating
    // zero is pushed at full length and not read past.
    lua_pushlstring(L, text, strnlen(text, capacity));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Template and animation

int VYX_SetTemplate(lua_State* L) {
    CPMObject* object = nullptr;
    // The out-parameter receives the model object; the functions below use object only once the
    // template is non-null.
    CPMTemplate* current = LuaToTemplate(L, 1, &object);
    const std::string name = luaL_optstring(L, 2, "Undefined");
    CEngine* engine = GetEngine();
    CLevel* level = engine ? engine->GetLevel() : nullptr;
    // A change is refused while the object is deforming.
    if (!current || !level || CDeformer::RefusesChange("SetTemplate", object->IsDeforming())) return 0;
    CPMTemplate* tmpl = engine->LoadTemplate(name, level, 0, 1, true, false);
    // Names are compared without case, so switching "Soldier" to "soldier" does nothing and
    // triggers no reset.
    if (!tmpl || ToLower(tmpl->GetName()) == ToLower(current->GetName())) return 0;
    object->SetTemplate(tmpl);
    // After the swap the object is reset against the engine's device, so the new template takes
    // effect.
    object->OnReset(engine->GetDevice(), engine);
    return 0;
}

// Bound to both GetTemplateName and GetTemplate.
int VYX_GetTemplateName(lua_State* L) {
    CPMTemplate* tmpl = LuaToTemplate(L, 1);
    if (!tmpl) return 0;
    // The name is pushed with its length, not up to its first zero.
    lua_pushlstring(L, tmpl->GetName().data(), tmpl->GetName().size());
    return 1;
}

int VYX_SetAnimation(lua_State* L) {
    CPMObject* object = nullptr;
    CPMTemplate* tmpl = LuaToTemplate(L, 1, &object);
    const char* name = luaL_optstring(L, 2, "idle");
    // The name defaults to "idle", and FindAnimation's answer is passed on unchecked.
    if (tmpl) object->SetAnimationByID(tmpl->FindAnimation(name));
    return 0;
}

int VYX_FindAnimation(lua_State* L) {
    CPMTemplate* tmpl = LuaToTemplate(L, 1);
    const char* name = luaL_optstring(L, 2, "idle");
    if (!tmpl) return 0;
    // Pushes the number that SetAnimationByID takes.
    lua_pushnumber(L, tmpl->FindAnimation(name));
    return 1;
}

int VYX_SetAnimationByID(lua_State* L) {
    CPMObject* object = nullptr;
    const bool hasTemplate = LuaToTemplate(L, 1, &object) != nullptr;
    const int index = ScriptOptInt(L, 2, 0);
    // The index is not checked here; it goes to the object as given.
    if (hasTemplate) object->SetAnimationByID(index);
    return 0;
}

int VYX_GetAnimationID(lua_State* L) {
    CPMObject* object = nullptr;
    if (!LuaToTemplate(L, 1, &object)) return 0;
    lua_pushnumber(L, object->GetAnimationID());
    return 1;
}

int VYX_GetAnimation(lua_State* L) {
    CPMObject* object = nullptr;
    CPMTemplate* tmpl = LuaToTemplate(L, 1, &object);
    // A null name, for an animation the template cannot name, returns nothing.
    const char* name = tmpl ? tmpl->GetAnimationName(object->GetAnimationID()) : nullptr;
    if (!name) return 0;
    lua_pushstring(L, name);
    return 1;
}

int VYX_SetFrame(lua_State* L) {
    CPMObject* object = nullptr;
    const bool hasTemplate = LuaToTemplate(L, 1, &object) != nullptr;
    const float frame = ScriptOptFloat(L, 2, 0);
    if (hasTemplate) object->SetFrame(frame);
    return 0;
}

int VYX_GetFrame(lua_State* L) {
    CPMObject* object = nullptr;
    if (!LuaToTemplate(L, 1, &object)) return 0;
    lua_pushnumber(L, object->GetFrame());
    return 1;
}

int VYX_GetPrevFrame(lua_State* L) {
    CPMObject* object = nullptr;
    if (!LuaToTemplate(L, 1, &object)) return 0;
    lua_pushnumber(L, object->GetPrevFrame());
    return 1;
}

int VYX_GetNumberOfFrames(lua_State* L) {
    CPMObject* object = nullptr;
    CPMTemplate* tmpl = LuaToTemplate(L, 1, &object);
    if (!tmpl) return 0;
    // Frames are counted for the object's current animation.
    lua_pushnumber(L, tmpl->GetNumberOfFrames(object->GetAnimationID()));
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Helper points, bones and links

int VYX_GetHelper(lua_State* L) {
    CPMObject* object = nullptr;
    const bool hasTemplate = LuaToTemplate(L, 1, &object) != nullptr;
    const char* name = luaL_optstring(L, 2, "Point01");
    // Positions are in world space unless the third argument truncates to something other than 0.
    const bool local = OptSwitch(L, 3, 0);
    Vector3D position;
    if (!hasTemplate) {
        // Objects without a template (a scene's helper points) answer only for a helper they have.
        CEngineObject* other = LuaToObject(L, 1);
        // Such an object answers nothing for a helper it lacks.
        if (!other || !other->GetHelper(name, position, local)) return 0;
        PushVector(L, position);
        return 3;
    }
    CEngineObject* base = object;
    // A model object whose helper is missing answers with its own world position, so it always
    // returns three numbers.
    if (!base->GetHelper(name, position, local)) position = object->GetWorldMatrix()->GetPosition();
    PushVector(L, position);
    return 3;
}

int VYX_GetHelperById(lua_State* L) {
    CPMObject* object = nullptr;
    CPMTemplate* tmpl = LuaToTemplate(L, 1, &object);
    // The default -1 becomes the largest unsigned value. Calling with no index therefore falls
    // into the count branch below.
    const auto index = static_cast<unsigned>(ScriptOptInt(L, 2, -1));
    const bool local = OptSwitch(L, 3, 0);
    if (!tmpl) return 0;
    // An index past the end pushes the helper count instead, e.g. index 4 on a template with four
    // helpers pushes 4.
    if (index >= tmpl->GetNumHelpers()) {
        lua_pushnumber(L, tmpl->GetNumHelpers());
        return 1;
    }
    const vyxPM::SHelper& helper = tmpl->GetHelpers()[index];
    Vector3D position(helper.position[0], helper.position[1], helper.position[2]);
    // The template-space point is multiplied by the object's matrix to reach world space.
    if (!local) position = position * *object->GetMatrix();
    PushFixedText(L, helper.name, sizeof helper.name);
    PushVector(L, position);
    // Returns four values: the helper's name, then x, y and z.
    return 4;
}

int VYX_GetBoneCenter(lua_State* L) {
    CPMObject* object = nullptr;
    CPMTemplate* tmpl = LuaToTemplate(L, 1, &object);
    const char* bone = luaL_optstring(L, 2, "Bip01 Head");
    // An offset in the bone's space, defaulting to the script's vector at stack 3.
    const Vector3D offset = ScriptOptVector(L, 3);
    if (!tmpl) return 0;
    const int animation = object->GetAnimationID();
    Matrix4D matrix;
    // The bone matrix comes from the current animation at the whole frame. A bone or frame it
    // cannot give returns nothing.
    if (!tmpl->GetBoneMatrix(animation, tmpl->FindBone(animation, bone), WholeFrame(object->GetFrame()), matrix))
        return 0;
    // The offset goes through the bone matrix first, then the object's matrix.
    PushVector(L, offset * (matrix * *object->GetMatrix()));
    return 3;
}

int VYX_AddRecalcHierarchy(lua_State* L) {
    CPMTemplate* tmpl = LuaToTemplate(L, 1);
    const char* child = luaL_optstring(L, 2, "Bip01 Head");
    const char* parent = luaL_optstring(L, 3, "Bip01 Head");
    // Both names default to "Bip01 Head".
    if (tmpl) tmpl->AddRecalcHierarchy(child, parent);
    return 0;
}

int VYX_AddBoneTrans(lua_State* L) {
    CPMObject* object = nullptr;
    const bool hasTemplate = LuaToTemplate(L, 1, &object) != nullptr;
    const char* bone = luaL_optstring(L, 2, "Bip01 Head");
    // Position comes from arguments 3–5, angles from 6–8, and scale from 9–11; each scale defaults
    // to 1.
    const Vector3D position = ScriptOptVector(L, 3);
    const Vector3D angles = ScriptOptVector(L, 6);
    const Vector3D scale(ScriptOptFloat(L, 9, 1), ScriptOptFloat(L, 10, 1), ScriptOptFloat(L, 11, 1));
    if (!hasTemplate) return 0;
    // Starts from identity and applies rotations in Z, Y, X order, then the three scales, then the
    // position, in the order called.
    Matrix4D m(1.0f);
    m.RotateZ(angles.z);
    m.RotateY(angles.y);
    m.RotateX(angles.x);
    m.ScaleX(scale.x);
    m.ScaleY(scale.y);
    m.ScaleZ(scale.z);
    m.SetPosition(position);
    object->AddBoneTrans(bone, m);
    return 0;
}

int VYX_LinkWithBone(lua_State* L) {
    CPMObject* object = ModelAt(L);
    const char* bone = luaL_optstring(L, 2, "");
    // With no name given, an empty bone name is passed.
    if (object) object->LinkWithBone(bone);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Display and detail switches

int VYX_GenNormals(lua_State* L) {
    CPMObject* object = ModelAt(L);
    // Off by default, like every switch here except EnableClipDistance.
    const bool on = OptSwitch(L, 2, 0);
    if (object) object->GenNormals(on);
    return 0;
}

int VYX_UseStaticBuffers(lua_State* L) {
    CPMTemplate* tmpl = LuaToTemplate(L, 1);
    const bool on = OptSwitch(L, 2, 0);
    if (tmpl) tmpl->UseStaticBuffers(on);
    return 0;
}

int VYX_DispBump(lua_State* L) {
    CPMTemplate* tmpl = LuaToTemplate(L, 1);
    const bool on = OptSwitch(L, 2, 0);
    if (tmpl) tmpl->SetDispBump(on);
    return 0;
}

int VYX_DispCaust(lua_State* L) {
    CPMObject* object = ModelAt(L);
    const bool on = OptSwitch(L, 2, 0);
    if (object) object->DispCaust(on);
    return 0;
}

// DispRefl and SetColor reach a model object or a particle source.
int VYX_DispRefl(lua_State* L) {
    CPMObject* object = ModelAt(L);
    // The same handle is tried as both kinds, so whichever it is acts and the other lookup gives
    // null.
    CParticleSource* source = LuaToParticleSource(L, 1);
    const bool on = OptSwitch(L, 2, 0);
    if (object) object->DispRefl(on);
    if (source) source->DispRefl(on);
    return 0;
}

int VYX_SetColor(lua_State* L) {
    CPMObject* object = ModelAt(L);
    CParticleSource* source = LuaToParticleSource(L, 1);
    // Argument 5 is passed to PackColour first, then arguments 2, 3 and 4; each defaults to 255.
    const std::uint32_t colour = PackColour(luaL_optnumber(L, 5, 255), luaL_optnumber(L, 2, 255),
                                            luaL_optnumber(L, 3, 255), luaL_optnumber(L, 4, 255));
    if (object) object->SetColor(colour);
    if (source) source->SetColour(colour);
    return 0;
}

// The script name keeps the spelling "Thresold" under which it is bound.
int VYX_SetLODThresold(lua_State* L) {
    CPMObject* object = ModelAt(L);
    const float value = ScriptOptFloat(L, 2, 0);
    if (object) object->SetLODThreshold(value);
    return 0;
}

int VYX_GetLODThresold(lua_State* L) {
    CPMObject* object = ModelAt(L);
    if (!object) return 0;
    // Pushes the threshold as last set, or the object's initial value.
    lua_pushnumber(L, object->GetLODThreshold());
    return 1;
}

int VYX_EnableClipDistance(lua_State* L) {
    CPMObject* object = nullptr;
    const bool hasTemplate = LuaToTemplate(L, 1, &object) != nullptr;
    // This switch defaults to on when the argument is absent.
    const bool on = OptSwitch(L, 2, 1);
    if (hasTemplate) object->EnableClipDistance(on);
    return 0;
}

int VYX_SetClipFactor(lua_State* L) {
    CPMObject* object = nullptr;
    const bool hasTemplate = LuaToTemplate(L, 1, &object) != nullptr;
    // The factor defaults to 1.
    const float factor = ScriptOptFloat(L, 2, 1);
    if (hasTemplate) object->SetClipDistanceFactor(factor);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Particle-source settings: other objects are left alone.

int VYX_SetChargeParams(lua_State* L) {
    CParticleSource* source = LuaToParticleSource(L, 1);
    const bool on = OptSwitch(L, 2, 0);
    // Width and amplitude both default to 10.
    const float width = ScriptOptFloat(L, 3, 10);
    const float amplitude = ScriptOptFloat(L, 4, 10);
    if (source) source->SetChargeParams(on, width, amplitude);
    return 0;
}

int VYX_SetTraceParams(lua_State* L) {
    CParticleSource* source = LuaToParticleSource(L, 1);
    const bool on = OptSwitch(L, 2, 0);
    const std::string texture = luaL_optstring(L, 3, "");
    const int count = ScriptOptInt(L, 4, 2);
    const float width = ScriptOptFloat(L, 5, 0);
    CEngine* engine = GetEngine();
    if (!source || !engine) return 0;
    source->SetTraceParams(on, CParticleSource::LoadEffectTexture(engine, ".\\Textures\\", texture, "trace texture"),
                           count, width);
    return 0;
}

int VYX_SetCreationFunction(lua_State* L) {
    CParticleSource* source = LuaToParticleSource(L, 1);
    const char* name = luaL_optstring(L, 2, "");
    // The name defaults to empty.
    if (source) source->SetCreationFunction(name);
    return 0;
}

const std::vector<ScriptFunction>& ModelObjectScriptFunctions() {
    // GetTemplate is bound to the same function as GetTemplateName, so both return the template's
    // name.
    static const std::vector<ScriptFunction> functions = {
        {"GenNormals", VYX_GenNormals},
        {"UseStaticBuffers", VYX_UseStaticBuffers},
        {"DispCaust", VYX_DispCaust},
        {"DispRefl", VYX_DispRefl},
        {"DispBump", VYX_DispBump},
        {"GetHelper", VYX_GetHelper},
        {"GetHelperById", VYX_GetHelperById},
        {"GetBoneCenter", VYX_GetBoneCenter},
        {"AddRecalcHierarchy", VYX_AddRecalcHierarchy},
        {"AddBoneTrans", VYX_AddBoneTrans},
        {"SetColor", VYX_SetColor},
        {"SetChargeParams", VYX_SetChargeParams},
        {"SetTraceParams", VYX_SetTraceParams},
        {"SetCreationFunction", VYX_SetCreationFunction},
        {"SetLODThresold", VYX_SetLODThresold},
        {"GetLODThresold", VYX_GetLODThresold},
        {"LinkWithBone", VYX_LinkWithBone},
        {"GetTemplateName", VYX_GetTemplateName},
        {"SetAnimation", VYX_SetAnimation},
        {"GetAnimation", VYX_GetAnimation},
        {"FindAnimation", VYX_FindAnimation},
        {"SetAnimationByID", VYX_SetAnimationByID},
        {"GetAnimationID", VYX_GetAnimationID},
        {"SetFrame", VYX_SetFrame},
        {"GetFrame", VYX_GetFrame},
        {"GetPrevFrame", VYX_GetPrevFrame},
        {"GetNumberOfFrames", VYX_GetNumberOfFrames},
        {"EnableClipDistance", VYX_EnableClipDistance},
        {"SetClipFactor", VYX_SetClipFactor},
        {"SetTemplate", VYX_SetTemplate},
        {"GetTemplate", VYX_GetTemplateName},
    };
    return functions;
}

}  // namespace vyxLib
