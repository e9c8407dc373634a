// The physics world: an engine object made by include("newton.dll") that owns one world of the
// rigid-body kit, the bodies scripts attach to scene objects, the level's static collision, the
// skeletons and the AI agents. Each frame it steps the kit and writes every body's placement back
// into its object. Kit units are metres; scene units are centimetres.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/vyxDeferredRenderable.h"
#include "engine/vyxEngineObject.h"
#include "engine/vyxObjectRegistry.h"
#include "math/vyxVector3D.h"
#include "physics/vyxAIAgent.h"
#include "physics/vyxBodyData.h"
#include "physics/vyxSkeleton.h"
#include "platform/physics/vyxPhysicsKit.h"

class CTransformable;

class CPhysicsWorld : public CEngineObject, public CDeferredRenderable, private IObjectRemovalListener {
public:
    static constexpr int kKind = 100;

    CPhysicsWorld();
    ~CPhysicsWorld() override;

    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    // Steps the kit by the frame time, ages the agents' marks and writes the bodies back.
    bool Update(CEngine* engine) override;
    // Queues the world to draw its skeletons after everything else.
    int Render(IDirect3DDevice8* device, CEngine* engine) override;
    int RenderDeferred(IDirect3DDevice8* device, CEngine* engine) override;

    vyxPlatform::physics::CKitWorld* Kit() const { return m_kit; }
    vyxPlatform::physics::CKitBody* GetLevelBody() const { return m_level; }
    // The object's body, null when it has none.
    vyxPlatform::physics::CKitBody* FindBody(const CTransformable* object) const;
    // A body of this world named by a number from a script, null for any other number.
    vyxPlatform::physics::CKitBody* FindLiveBody(double number) const;
    const std::map<CTransformable*, vyxPlatform::physics::CKitBody*>& Bodies() const { return m_bodies; }
    std::map<std::string, std::unique_ptr<CAIAgent>>& Agents() { return m_agents; }
    std::map<std::string, std::unique_ptr<CSkeleton>>& Skeletons() { return m_skeletons; }
    // The skeleton of that name, or null.
    CSkeleton* FindSkeleton(const char* name) const;
    CAIAgent* FindAgent(const char* name) const;

    // Gives the object a body of the shape (the caller's reference to the shape is released here):
    // an earlier body of the object goes first. Returns the shape's volume; 0, and no body, for a
    // null shape.
    float MakeBody(CTransformable* object, vyxPlatform::physics::CKitShape* shape, float mass, const Vector3D& inertia);
    // Places the body at the object's world matrix without its scale, which the body's data keeps.
    void PlaceBody(vyxPlatform::physics::CKitBody* body, const CTransformable* object);
    // A new body's data, owned by the world until the body is destroyed.
    CBodyData* AttachData(vyxPlatform::physics::CKitBody* body, CTransformable* owner);
    // Destroys a body with its joints and its data, and forgets every reference to them.
    void DestroyBody(vyxPlatform::physics::CKitBody* body);
    // The level's static body from a triangle collision (the reference is released here) and its
    // face table; an earlier level body goes first.
    void SetLevel(vyxPlatform::physics::CKitShape* shape, std::unique_ptr<CBodyData> data);
    // deleteobj: the object's body, else the skeleton bound to it. False when it had neither.
    bool DeleteObject(CTransformable* object);
    void DeleteSkeleton(CSkeleton* skeleton);

    bool IsDebug() const { return m_debug; }

private:
    void OnObjectRemoved(CEngineObject* object) override;
    static void JointDestroyed(void* user, vyxPlatform::physics::CKitJoint* joint);
    void WriteBack(CEngine* engine, CTransformable* object, vyxPlatform::physics::CKitBody* body);
    // Every body the kit put to sleep, but those frozen by enable or with their skeleton.
    void WakeBodies();

    vyxPlatform::physics::CKitWorld* m_kit;
    vyxPlatform::physics::CKitBody* m_level = nullptr;
    std::map<std::string, std::unique_ptr<CAIAgent>> m_agents;
    std::map<std::string, std::unique_ptr<CSkeleton>> m_skeletons;
    std::map<CTransformable*, vyxPlatform::physics::CKitBody*> m_bodies;
    std::unordered_map<vyxPlatform::physics::CKitBody*, std::unique_ptr<CBodyData>> m_data;
    bool m_debug = false;
    // The gravity of the last step: a change wakes every body.
    float m_gravity;
};

namespace vyxLib {
// The first call registers the physics script functions; then a new world (null when it cannot be
// made).
CPhysicsWorld* CreatePhysicsWorld(CEngine* engine);
// The argument as a physics world: null unless it names a live object of the world's kind.
CPhysicsWorld* LuaToPhysicsWorld(lua_State* L, int index);
}  // namespace vyxLib
