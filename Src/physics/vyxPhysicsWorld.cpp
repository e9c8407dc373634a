/*
 * Implements the physics world. The constructor makes a kit world and hooks the contact callbacks,
 * a joint-destroy callback and an object-removal listener. Bodies are tracked in two maps that
 * must stay in step: m_bodies ties each scene object to its body, and m_data owns each body's
 * CBodyData, whose raw pointer the kit holds as user data. DestroyBody, JointDestroyed and
 * OnObjectRemoved null every pointer that would dangle once a body, joint or object goes. Update
 * steps the kit, ages the agents, then writes each body's placement back into its object in
 * centimetres; Render only queues the skeleton drawing for RenderDeferred.
 */
#include "physics/vyxPhysicsWorld.h"

#include <cfloat>
#include <cmath>
#include <strings.h>

#include "content/models/vyxPMObject.h"
#include "engine/vyxLevel.h"
#include "engine/vyxScene.h"
#include "engine/vyxTransformable.h"
#include "environment/water/vyxWater.h"
#include "math/vyxMath.h"
#include "physics/vyxPhysicsCallbacks.h"
#include "platform/system/vyxHandleIds.h"
#include "script/host/vyxScriptHost.h"
#include "script/vyxPhysicsFunctions.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace kit = vyxPlatform::physics;

CPhysicsWorld::CPhysicsWorld() : m_kit(kit::CreateWorld()) {
    SetName("Newton");
    SetKind(kKind);
    const int group = kit::DefaultMaterialGroup(m_kit);
    // The callbacks are set for the default group paired with itself, so they cover contacts
    // between bodies of that group.
    kit::SetMaterialCollisionCallbacks(m_kit, group, group, nullptr, vyxLib::ContactBeginCallback,
                                       vyxLib::ContactProcessCallback, vyxLib::ContactEndCallback);
    // Passing this as user data lets the static JointDestroyed find the world whose body data
    // holds the joint pointers.
    kit::SetJointDestroyCallback(m_kit, JointDestroyed, this);
    // OnObjectRemoved then drops the bodies of objects deleted elsewhere; the destructor
    // unregisters before anything else.
    CObjectRegistry::AddRemovalListener(this);
}

CPhysicsWorld::~CPhysicsWorld() {
    CObjectRegistry::RemoveRemovalListener(this);
    // Skeletons destroy their bodies through the world, so they go while it still stands.
    auto skeletons = std::move(m_skeletons);
    // Moving the map out before clearing means joint callbacks fired while skeletons die walk an
    // empty m_skeletons, not the one being torn down.
    skeletons.clear();
    m_agents.clear();
    // Unhooked before DestroyWorld, so the joints the kit destroys with the world do not call
    // JointDestroyed during teardown.
    kit::SetJointDestroyCallback(m_kit, nullptr, nullptr);
    kit::DestroyWorld(m_kit);
    // The data maps are cleared only after the kit world is gone, so the user-data pointers the
    // kit holds stay valid while it is destroyed.
    m_bodies.clear();
    m_data.clear();
}

kit::CKitBody* CPhysicsWorld::FindBody(const CTransformable* object) const {
    // The const_cast only matches the map's non-const key type for the lookup.
    const auto it = m_bodies.find(const_cast<CTransformable*>(object));
    return it == m_bodies.end() ? nullptr : it->second;
}

kit::CKitBody* CPhysicsWorld::FindLiveBody(double number) const {
    // Goes through the kit's lookup rather than m_bodies, so a script number is checked against
    // the bodies the kit still has.
    return kit::FindBody(m_kit, vyxPlatform::CHandleIds::FromNumber(number));
}

CSkeleton* CPhysicsWorld::FindSkeleton(const char* name) const {
    // A null name matches nothing instead of being turned into a std::string.
    const auto it = name ? m_skeletons.find(name) : m_skeletons.end();
    return it == m_skeletons.end() ? nullptr : it->second.get();
}

CAIAgent* CPhysicsWorld::FindAgent(const char* name) const {
    const auto it = name ? m_agents.find(name) : m_agents.end();
    return it == m_agents.end() ? nullptr : it->second.get();
}

void CPhysicsWorld::PlaceBody(kit::CKitBody* body, const CTransformable* object) {
    Matrix4D m = *object->GetWorldMatrix();
    // The scale goes into the data for WriteBack's useScale, because the body gets a matrix with
    // unit scale.
    if (CBodyData* data = CBodyData::Of(body)) data->scale = m.GetScale();
    m.SetScale(Vector3D(1.0f, 1.0f, 1.0f));
    // Scene centimetres to kit metres: a position of (250, 0, -100) becomes (2.5, 0, -1).
    m.SetPosition(m.GetPosition() * 0.01f);
    kit::BodySetMatrix(body, m.Data());
}

CBodyData* CPhysicsWorld::AttachData(kit::CKitBody* body, CTransformable* owner) {
    auto data = std::make_unique<CBodyData>(owner);
    CBodyData* raw = data.get();
    m_data[body] = std::move(data);
    // The world owns the data; the kit gets only the raw pointer, which stays valid until
    // DestroyBody erases the entry.
    kit::BodySetUserData(body, raw);
    return raw;
}

float CPhysicsWorld::MakeBody(CTransformable* object, kit::CKitShape* shape, float mass, const Vector3D& inertia) {
    if (!object || !shape) return 0.0f;
    // A second body for the same object would be left behind in the kit, still falling and colliding.
    if (kit::CKitBody* earlier = FindBody(object)) DestroyBody(earlier);
    kit::CKitBody* body = kit::CreateBody(m_kit, shape);
    kit::BodySetMass(body, mass, inertia.x, inertia.y, inertia.z);
    AttachData(body, object);
    PlaceBody(body, object);
    kit::BodySetForceCallback(body, vyxLib::BodyForceCallback);
    // The volume is read before ReleaseShape drops the caller's reference to the shape.
    const float volume = kit::ConvexVolume(shape);
    kit::ReleaseShape(m_kit, shape);
    m_bodies[object] = body;
    return volume;
}

void CPhysicsWorld::DestroyBody(kit::CKitBody* body) {
    if (!body) return;
    // Links from other bodies' data to this body are cleared first, while the body still exists.
    for (auto& entry : m_data)
        if (entry.second->otherBody == body) entry.second->otherBody = nullptr;
    // Its joints go with it; JointDestroyed clears what pointed at them.
    kit::DestroyBody(m_kit, body);
    // Searched by value, since m_bodies is keyed by object.
    std::erase_if(m_bodies, [body](const auto& entry) { return entry.second == body; });
    m_data.erase(body);
    // The level body is not in m_bodies, so its pointer is cleared here on its own.
    if (m_level == body) m_level = nullptr;
}

void CPhysicsWorld::JointDestroyed(void* user, kit::CKitJoint* joint) {
    auto* world = static_cast<CPhysicsWorld*>(user);
    for (auto& entry : world->m_data) {
        CBodyData& d = *entry.second;
        // Each body data's five joint slots and each skeleton bone's link joint are nulled when
        // they match the joint going away.
        for (kit::CKitJoint** slot : {&d.upVectorJoint, &d.sliderJoint, &d.anchorJoint, &d.chainJoint, &d.hingeJoint})
            if (*slot == joint) *slot = nullptr;
    }
    for (auto& skeleton : world->m_skeletons)
        for (CSkeletonBone& bone : skeleton.second->Bones())
            if (bone.linkJoint == joint) bone.linkJoint = nullptr;
}

void CPhysicsWorld::SetLevel(kit::CKitShape* shape, std::unique_ptr<CBodyData> data) {
    if (!shape) return;
    if (m_level) DestroyBody(m_level);
    m_level = kit::CreateBody(m_kit, shape);
    kit::ReleaseShape(m_kit, shape);
    // The level is not put in m_bodies: it has no scene object, so WriteBack never touches it.
    data->isLevel = true;
    kit::BodySetUserData(m_level, data.get());
    m_data[m_level] = std::move(data);
}

bool CPhysicsWorld::DeleteObject(CTransformable* object) {
    if (kit::CKitBody* body = FindBody(object)) {
        DestroyBody(body);
        return true;
    }
    for (auto& entry : m_skeletons) {
        CPMObject* bound = entry.second->GetBoundObject();
        if (!bound || static_cast<CTransformable*>(bound) != object) continue;
        // Release is given the bound object before the skeleton is deleted; the return follows at
        // once because DeleteSkeleton erases from the map being walked.
        CSkeleton::Release(bound);
        DeleteSkeleton(entry.second.get());
        return true;
    }
    return false;
}

void CPhysicsWorld::DeleteSkeleton(CSkeleton* skeleton) {
    for (auto it = m_skeletons.begin(); it != m_skeletons.end(); ++it)
        if (it->second.get() == skeleton) {
            // Out of the map first: its bodies' joints report back while it is deleted.
            std::unique_ptr<CSkeleton> doomed = std::move(it->second);
            m_skeletons.erase(it);
            return;
        }
}

void CPhysicsWorld::OnObjectRemoved(CEngineObject* object) {
    for (auto it = m_bodies.begin(); it != m_bodies.end();) {
        if (static_cast<CEngineObject*>(it->first) == object) {
            kit::CKitBody* body = it->second;
            // The iterator moves on before DestroyBody, which erases this entry from m_bodies and
            // would invalidate it.
            ++it;
            DestroyBody(body);
        } else {
            ++it;
        }
    }
    for (auto& entry : m_data) {
        CBodyData& d = *entry.second;
        if (d.otherObject && static_cast<CEngineObject*>(d.otherObject) == object) d.otherObject = nullptr;
    }
    for (auto it = m_skeletons.begin(); it != m_skeletons.end();) {
        CPMObject* bound = it->second->GetBoundObject();
        if (bound && static_cast<CEngineObject*>(bound) == object) {
            // Moved out before the erase, so the skeleton is destroyed after it has left the map,
            // as in DeleteSkeleton.
            std::unique_ptr<CSkeleton> doomed = std::move(it->second);
            it = m_skeletons.erase(it);
        } else {
            ++it;
        }
    }
}

void CPhysicsWorld::WriteBack(CEngine* engine, CTransformable* object, kit::CKitBody* body) {
    CBodyData* data = CBodyData::Of(body);
    Matrix4D m;
    kit::BodyGetMatrix(body, m.Data());
    // Kit metres back to scene centimetres; d is the position the water flags may still change.
    Vector3D d = m.GetPosition() * 100.0f;
    // Pushes an adjusted d back into the kit, so the next step starts from the corrected height.
    const auto moveBody = [&]() {
        Matrix4D placed = m;
        placed.SetPosition(d * 0.01f);
        kit::BodySetMatrix(body, placed.Data());
    };
    // Without water the surface flags have nothing to follow.
    if (CWater* water = data ? engine->GetWater() : nullptr) {
        if (data->stayUnder) {
            const float h = water->GetHeight(d);
            // A body above the water at its spot is pulled down to it: at y 120 over water at 80
            // it goes to 80.
            if (h < d.y) {
                d.y = h;
                moveBody();
            }
        }
        if (data->rideSurface) {
            float largest = -FLT_MAX;
            // Samples a 20 by 20 grid every 30 units from -300 to 270 around the body and keeps
            // the highest water point.
            for (int x = -300; x < 300; x += 30)
                for (int z = -300; z < 300; z += 30)
                    largest = std::max(largest, water->GetHeight(d + Vector3D(static_cast<float>(x), 0.0f,
                                                                              static_cast<float>(z))));
            const float y = object->GetWorldMatrix()->GetPosition().y;
            // Moves a fifth of the way from the object's current height to that peak each frame:
            // from y 0 toward 100 gives 20.
            d.y = y + (largest - y) * 0.2f;
            moveBody();
        }
    }
    // Other bodies' objects are capped at y 50: one at 80 is placed at 50, while its kit body
    // keeps its own height.
    if (!data || !data->rideSurface) d.y = std::min(d.y, 50.0f);
    // Without useBodyRotation the object keeps its own matrix and only its position comes from the
    // body.
    if (data && !data->useBodyRotation) m = *object->GetWorldMatrix();
    // Puts back the scale that PlaceBody stripped.
    if (data && data->useScale) m.SetScale(data->scale);
    m.SetPosition(d);
    object->SetLocalMatrix(m);
}

bool CPhysicsWorld::Update(CEngine* engine) {
    if (!engine) return true;
    const float dt = engine->GetFrameTime();
    kit::Step(m_kit, dt);
    for (auto& agent : m_agents) agent.second->Age(dt);
    for (auto& entry : m_bodies) WriteBack(engine, entry.first, entry.second);
    // DEBUGCOL is read after the step, so the callbacks during a step see the flag from the
    // previous frame.
    m_debug = engine->GetScriptHost()->GetGlobalNumber("DEBUGCOL") > 0.0f;
    vyxLib::SetPhysicsDebug(m_debug);
    return true;
}

int CPhysicsWorld::Render(IDirect3DDevice8*, CEngine* engine) {
    // The skeletons draw only once the level runs its deferred list and calls RenderDeferred.
    if (CLevel* level = engine ? engine->GetLevel() : nullptr) level->QueueDeferred(this);
    return 0;
}

int CPhysicsWorld::RenderDeferred(IDirect3DDevice8* device, CEngine* engine) {
    for (auto& skeleton : m_skeletons) skeleton.second->Update(engine, device, m_debug);
    return 0;
}

namespace vyxLib {

CPhysicsWorld* CreatePhysicsWorld(CEngine* engine) {
    if (!engine) return nullptr;
    // The script functions are registered on the engine's Lua state before the world is made.
    RegisterPhysicsScriptFunctions(engine->GetScriptHost()->GetLuaState());
    return new CPhysicsWorld();
}

CPhysicsWorld* LuaToPhysicsWorld(lua_State* L, int index) {
    CEngineObject* object = LuaToObject(L, index);
    // The kind is checked before the static_cast, so another kind of object gives null.
    return object && object->GetKind() == CPhysicsWorld::kKind ? static_cast<CPhysicsWorld*>(object) : nullptr;
}

}  // namespace vyxLib
