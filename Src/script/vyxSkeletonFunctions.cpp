// The skeleton and AI agent functions of the physics table: skeletons and agents are found by name
// in the world given first; an unknown name does nothing.
#include <strings.h>

#include "content/models/vyxPMObject.h"
#include "content/textures/vyxTexture.h"
#include "engine/vyxLog.h"
#include "engine/vyxScene.h"
#include "engine/vyxTransformable.h"
#include "physics/vyxPhysicsWorld.h"
#include "script/host/vyxScriptArgs.h"
#include "script/vyxPhysicsArgs.h"
#include "script/vyxPhysicsFunctions.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace kit = vyxPlatform::physics;

namespace vyxLib {

namespace {

// Far beyond any hose or tentacle: each segment is a body with a joint.
constexpr int kMaxSkeletonSegments = 1000;
// Far beyond the animation bones one bone stands for: each is matched against every vertex.
constexpr std::size_t kMaxSubBones = 64;

// Returns the argument at `index` only when Lua reports it as a string, which by Lua's rules
// includes a number. Anything else gives null, and the callers treat null as no name.
const char* Name(lua_State* L, int index) { return lua_isstring(L, index) ? lua_tostring(L, index) : nullptr; }

// Holds a world and a skeleton found together, so that the functions acting on a skeleton also
// have the world whose kit owns its bodies and joints.
struct SSkeleton {
    CPhysicsWorld* world = nullptr;
    CSkeleton* skeleton = nullptr;
};

// Fills both fields from arguments 1 and 2 and reports whether a skeleton was found. The world is
// kept even when the skeleton lookup fails, and FindSkeleton receives null when argument 2 is not
// a string.
bool GetSkeleton(lua_State* L, SSkeleton& out) {
    out.world = LuaToPhysicsWorld(L, 1);
    out.skeleton = out.world ? out.world->FindSkeleton(Name(L, 2)) : nullptr;
    return out.skeleton != nullptr;
}

// A function that changes the skeleton named at argument 2 and returns nothing.
template <typename Change>
int WithSkeleton(lua_State* L, Change change) {
    SSkeleton s;
    if (GetSkeleton(L, s)) change(s);
    return 0;
}

// The skeleton and its bone named at argument 3.
CSkeletonBone* GetBone(lua_State* L, SSkeleton& out) {
    // FindBone's result for the name in argument 3 goes straight to Bone, so what FindBone gives
    // for an unknown or missing name decides the result. A missing skeleton gives null without
    // reading argument 3.
    return GetSkeleton(L, out) ? out.skeleton->Bone(out.skeleton->FindBone(Name(L, 3))) : nullptr;
}

// Gives the physics body the world holds for the object at `index`, or null when the argument is
// not an object. `world` must be non-null.
kit::CKitBody* ObjectBody(const CPhysicsWorld* world, lua_State* L, int index) {
    const CTransformable* object = LuaToTransformable(L, index);
    return object ? world->FindBody(object) : nullptr;
}

// Creates skeleton `name` in world 1 from the file in argument 3. A name already in use is left
// alone, so a second call cannot replace a live skeleton. The new skeleton is stored only when
// Load succeeds; otherwise it is destroyed on return.
int VYX_skeleton(lua_State* L) {
    CPhysicsWorld* world = LuaToPhysicsWorld(L, 1);
    const char* name = Name(L, 2);
    if (!world || !name || world->FindSkeleton(name)) return 0;
    auto skeleton = std::make_unique<CSkeleton>(world);
    const char* file = Name(L, 3);
    if (file && skeleton->Load(file)) world->Skeletons()[name] = std::move(skeleton);
    return 0;
}

// Adds sub-bone name 4 to bone 3 of skeleton 2, up to kMaxSubBones. The 65th and later names are
// dropped, and the flag makes the log line appear once per bone instead of on every refused call.
int VYX_skeleton_subbone(lua_State* L) {
    SSkeleton s;
    CSkeletonBone* bone = GetBone(L, s);
    const char* sub = Name(L, 4);
    if (!bone || !sub) return 0;
    if (bone->subBones.size() < kMaxSubBones) {
        bone->subBones.emplace_back(sub);
    } else if (!bone->subBonesFull) {
        bone->subBonesFull = true;
        LogPrint("skeleton_subbone: bone %s has %zu sub-bones, no more are added", bone->name.c_str(), kMaxSubBones);
    }
    return 0;
}

int VYX_skeleton_boneforce(lua_State* L) {
    SSkeleton s;
    CSkeletonBone* bone = GetBone(L, s);
    if (!bone) return 0;
    // Forces add up: two calls of 10 each leave 20 on the bone until whatever reads `force` uses
    // it.
    bone->force += PhysicsAmounts(L, 4);
    // Asleep, the bone's body would keep the force until something else woke it.
    if (bone->ragDollBone) kit::UnfreezeBody(s.world->Kit(), kit::RagDollBoneGetBody(bone->ragDollBone));
    return 0;
}

// Ties bone 3's rag-doll body to the body of object 4 with a ball joint. If the bone has no
// rag-doll bone or the object has no body, the call returns before touching any existing link.
int VYX_skeleton_bonelink(lua_State* L) {
    SSkeleton s;
    CSkeletonBone* bone = GetBone(L, s);
    if (!bone || !bone->ragDollBone) return 0;
    kit::CKitBody* other = ObjectBody(s.world, L, 4);
    if (!other) return 0;
    // A new link replaces the old one: left alone it would keep pulling with no one to undo it.
    if (bone->linkJoint) kit::DestroyJoint(s.world->Kit(), bone->linkJoint);
    bone->linkJoint = nullptr;
    // The pivot is read as three numbers from argument 5 and scaled by 0.01, so 150, 0, -40
    // becomes 1.5, 0, -0.4.
    const Vector3D pivot = PhysicsLengths(L, 5) * 0.01f;
    bone->linkJoint = kit::CreateBall(s.world->Kit(), &pivot.x, kit::RagDollBoneGetBody(bone->ragDollBone), other);
    return 0;
}

// Destroys bone 3's link joint, if it has one, and clears the pointer, so a later bonelink or
// bonelimits sees no joint. Calling it twice does nothing the second time.
int VYX_skeleton_boneunlink(lua_State* L) {
    SSkeleton s;
    CSkeletonBone* bone = GetBone(L, s);
    if (bone && bone->linkJoint) kit::DestroyJoint(s.world->Kit(), bone->linkJoint);
    if (bone) bone->linkJoint = nullptr;
    return 0;
}

// Limits apply only to a link made by bonelink. The pin axis comes from arguments 4–6, and the two
// angles from arguments 7 and 8, each defaulting to 0.
int VYX_skeleton_bonelimits(lua_State* L) {
    SSkeleton s;
    CSkeletonBone* bone = GetBone(L, s);
    if (!bone || !bone->linkJoint) return 0;
    const Vector3D pin = PhysicsAmounts(L, 4);
    kit::BallSetConeLimits(bone->linkJoint, &pin.x, PhysicsAmount(L, 7, 0), PhysicsAmount(L, 8, 0));
    return 0;
}

int VYX_skeleton_bonegetpos(lua_State* L) {
    SSkeleton s;
    const CSkeletonBone* bone = GetBone(L, s);
    // Always pushes three numbers, all zero when the skeleton or bone is not found, so a script
    // can unpack the result without checking. No scaling is applied to the position.
    PushVector(L, bone ? bone->matrix.GetPosition() : Vector3D());
    return 3;
}

int VYX_skeleton_align(lua_State* L) {
    return WithSkeleton(L, [&](SSkeleton& s) {
        if (CPMObject* model = LuaToPMObject(L, 3)) s.skeleton->Align(model);
    });
}

int VYX_skeleton_addragdoll(lua_State* L) {
    // Argument 3 defaults to 1, so BuildPhysics receives true unless the script passes 0 or a
    // negative number.
    return WithSkeleton(L, [&](SSkeleton& s) { s.skeleton->BuildPhysics(luaL_optnumber(L, 3, 1) > 0); });
}

int VYX_skeleton_setlimits(lua_State* L) {
    return WithSkeleton(L, [&](SSkeleton& s) { s.skeleton->SetLimit(PhysicsAmount(L, 3, 1)); });
}

// Applies the same speed, angular-speed and frame-count thresholds (each defaulting to 0) to every
// bone that has a plain body or a rag-doll body, and to both when a bone has both.
int VYX_skeleton_autofreezetreshold(lua_State* L) {
    return WithSkeleton(L, [&](SSkeleton& s) {
        const float speed = PhysicsAmount(L, 3, 0), omega = PhysicsAmount(L, 4, 0);
        const int frames = ScriptOptInt(L, 5, 0);
        for (CSkeletonBone& bone : s.skeleton->Bones()) {
            if (bone.body) kit::BodySetFreezeThreshold(bone.body, speed, omega, frames);
            if (bone.ragDollBone)
                kit::BodySetFreezeThreshold(kit::RagDollBoneGetBody(bone.ragDollBone), speed, omega, frames);
        }
    });
}

int VYX_skeleton_yforce(lua_State* L) {
    return WithSkeleton(L, [&](SSkeleton& s) { s.skeleton->SetVerticalForce(PhysicsAmount(L, 3, 0)); });
}

// FindLiveBody turns the number in argument 3 into a body. When it names no live body, nothing
// happens.
int VYX_skeleton_breakrope(lua_State* L) {
    return WithSkeleton(L, [&](SSkeleton& s) {
        if (kit::CKitBody* body = s.world->FindLiveBody(luaL_optnumber(L, 3, 0))) s.skeleton->BreakRope(body);
    });
}

int VYX_skeleton_vtxassign(lua_State* L) {
    return WithSkeleton(L, [&](SSkeleton& s) {
        if (CPMObject* model = LuaToPMObject(L, 3)) s.skeleton->AssignVertices(model);
    });
}

int VYX_skeleton_segments(lua_State* L) {
    CPhysicsWorld* world = LuaToPhysicsWorld(L, 1);
    const char* name = Name(L, 2);
    CPMObject* model = LuaToPMObject(L, 3);
    // LimitCount clamps the count to kMaxSkeletonSegments before any other check, so the limit
    // applies even when the call then does nothing. A count of 0, the default, makes the call
    // return at once.
    const int count = LimitCount(ScriptOptInt(L, 4, 0), kMaxSkeletonSegments, "skeleton_segments", "count");
    if (!world || !name || world->FindSkeleton(name) || count == 0 || !model) return 0;
    // Each axis of the scale comes from arguments 5–7, defaults to 1 and is capped at
    // kMaxPhysicsScale.
    const Vector3D scale(PhysicsNumber(L, 5, 1, kMaxPhysicsScale), PhysicsNumber(L, 6, 1, kMaxPhysicsScale),
                         PhysicsNumber(L, 7, 1, kMaxPhysicsScale));
    CTexture* texture = nullptr;
    CEngine* engine = GetEngine();
    // The texture is optional: with no name in argument 11, or no engine, the segments get a null
    // texture. The lookup runs after the load, so a failed load leaves whatever FindTexture gives
    // for that name.
    if (const char* file = Name(L, 11); file && engine) {
        engine->LoadTexture(".\\textures\\", file, 1, D3DFMT_UNKNOWN);
        texture = engine->FindTexture(file);
    }
    auto skeleton = std::make_unique<CSkeleton>(world);
    // Argument 8 defaults to 0.2 and argument 10 is a length defaulting to 0. Arguments 9 and 12
    // are switches that are on only when greater than 0. The skeleton is kept only if
    // BuildSegments succeeds.
    if (skeleton->BuildSegments(model, count, scale, PhysicsAmount(L, 8, 0.2), luaL_optnumber(L, 9, 0) > 0,
                                PhysicsLength(L, 10, 0), texture, luaL_optnumber(L, 12, 0) > 0))
        world->Skeletons()[name] = std::move(skeleton);
    return 0;
}

// Copies the linear and angular velocity of object 3's body onto every rag-doll bone of skeleton
// 2, so the rag doll continues the object's motion. Bones without a rag-doll bone are skipped.
int VYX_skeleton_copy(lua_State* L) {
    SSkeleton s;
    if (!GetSkeleton(L, s)) return 0;
    kit::CKitBody* source = ObjectBody(s.world, L, 3);
    if (!source) return 0;
    float v[3], w[3];
    kit::BodyGetVelocity(source, v);
    kit::BodyGetOmega(source, w);
    for (CSkeletonBone& bone : s.skeleton->Bones()) {
        if (!bone.ragDollBone) continue;
        kit::CKitBody* body = kit::RagDollBoneGetBody(bone.ragDollBone);
        kit::BodySetVelocity(body, v);
        kit::BodySetOmega(body, w);
        // Without this wake, a frozen body would hold the new velocities and not move.
        kit::UnfreezeBody(s.world->Kit(), body);
    }
    return 0;
}

// Creates agent `name` with the length in argument 3 (default 0). An existing agent of that name
// is kept untouched.
int VYX_aiagent(lua_State* L) {
    CPhysicsWorld* world = LuaToPhysicsWorld(L, 1);
    const char* name = Name(L, 2);
    if (world && name && !world->FindAgent(name))
        world->Agents()[name] = std::make_unique<CAIAgent>(PhysicsLength(L, 3, 0));
    return 0;
}

int VYX_aiagent_path(lua_State* L) {
    CPhysicsWorld* world = LuaToPhysicsWorld(L, 1);
    CAIAgent* agent = world ? world->FindAgent(Name(L, 2)) : nullptr;
    // Before geometry there is no level to probe.
    kit::CKitBody* level = world ? world->GetLevelBody() : nullptr;
    CEngine* engine = GetEngine();
    if (!agent || !level || !engine) return 0;
    // The start comes from arguments 3–5 and the goal from 6–8, both scaled by 0.01 as in
    // bonelink.
    const Vector3D from = PhysicsLengths(L, 3) * 0.01f, to = PhysicsLengths(L, 6) * 0.01f;
    // Path receives the level's shape and body data with the engine's frame time, and its result
    // is pushed as the only return value.
    lua_pushnumber(L, agent->Path(kit::BodyGetShape(level), CBodyData::Of(level), from, to, engine->GetFrameTime()));
    return 1;
}

int VYX_aiagent_target(lua_State* L) {
    CPhysicsWorld* world = LuaToPhysicsWorld(L, 1);
    const CAIAgent* agent = world ? world->FindAgent(Name(L, 2)) : nullptr;
    if (!agent) return 0;
    // Multiplying by 100 undoes the 0.01 applied to the points in aiagent_path, so a target of 2.5
    // is read back as 250.
    PushVector(L, agent->GetTarget() * 100.0f);
    return 3;
}

}  // namespace

// Builds the table once, on the first call, and returns the same reference afterwards. Each entry
// pairs the name a script calls with its function.
const std::vector<ScriptFunction>& SkeletonScriptFunctions() {
    static const std::vector<ScriptFunction> functions = {
        {"skeleton", VYX_skeleton},
        {"skeleton_subbone", VYX_skeleton_subbone},
        {"skeleton_boneforce", VYX_skeleton_boneforce},
        {"skeleton_bonelink", VYX_skeleton_bonelink},
        {"skeleton_boneunlink", VYX_skeleton_boneunlink},
        {"skeleton_bonelimits", VYX_skeleton_bonelimits},
        {"skeleton_bonegetpos", VYX_skeleton_bonegetpos},
        {"skeleton_align", VYX_skeleton_align},
        {"skeleton_addragdoll", VYX_skeleton_addragdoll},
        {"skeleton_setlimits", VYX_skeleton_setlimits},
        {"skeleton_autofreezetreshold", VYX_skeleton_autofreezetreshold},
        {"skeleton_yforce", VYX_skeleton_yforce},
        {"skeleton_breakrope", VYX_skeleton_breakrope},
        {"skeleton_vtxassign", VYX_skeleton_vtxassign},
        {"skeleton_segments", VYX_skeleton_segments},
        {"skeleton_copy", VYX_skeleton_copy},
        {"aiagent", VYX_aiagent},
        {"aiagent_path", VYX_aiagent_path},
        {"aiagent_target", VYX_aiagent_target},
    };
    return functions;
}

}  // namespace vyxLib
