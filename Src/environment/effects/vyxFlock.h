// CFlock: steers a group of model objects as boids. Each update every member heads between its
// neighbours and its own wander target, turns toward that heading at limited yaw and pitch rates
// and is oriented; its script callback "<prefix>_FlockUpdate" moves it forward and may report it
// blocked, and members that stray more than 1000 units from the camera are wrapped to the other
// side and offered to "<prefix>_FlockSpawn". The flock also calls "<name>_Update" once per update.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/vyxEngineObject.h"
#include "environment/effects/vyxBoid.h"

class CFlock : public CEngineObject {
public:
    // The pairwise table of the original design held 64 x 64 weights.
    static constexpr std::size_t kMaxMembers = 64;

    CFlock();
    ~CFlock() override;

    // "Leader n", "Speed v", "FlockFactor v", "FlockCentering v", "NoClip n", "Add function"; only
    // lines given through the script function Cmd.
    int Command(CEngine* engine, int status, void* argument) override;
    bool Update(CEngine* engine) override;
    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    int Render(IDirect3DDevice8*, CEngine*) override { return 0; }

    // A member for the model object that the Lua function returns; false when it adds none.
    bool Add(CEngine* engine, const std::string& function);

    const std::vector<std::unique_ptr<CBoid>>& Members() const { return m_boids; }
    int GetLeader() const { return m_leader; }
    float GetSpeed() const { return m_speed; }
    float GetFlockFactor() const { return m_flockFactor; }
    float GetFlockCentering() const { return m_flockCentering; }
    bool IsNoClip() const { return m_noClip; }

private:
    void Steer(CBoid& boid, bool leader, float dt);
    void Place(CEngine* engine, CBoid& boid, CPMObject* object, const Vector3D& camera, float dt);
    // "<prefix>_FlockSpawn" for a wrapped member; false leaves its position as wrapped.
    bool OfferSpawn(CEngine* engine, CPMObject* object, Vector3D& position);

    std::vector<std::unique_ptr<CBoid>> m_boids;
    float m_radiusSquared = 5000.0f * 5000.0f;   // neighbours within 5000 units count
    float m_separation = 200.0f;
    float m_separationScale = -1.0f / 199.0f;
    float m_flockFactor = 0.0f;
    float m_speed = 500.0f;
    float m_flockCentering = 0.25f;
    bool m_noClip = false;
    int m_leader = -1;
};
