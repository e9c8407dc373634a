// A steering aid for scripted creatures: each call probes one direction against the level's
// collision and scores where it would lead; over a full turn of probes the best point becomes the
// target the script steers toward, or the goal itself when the way to it is free. Level faces that
// were probed lately count against a direction, so an agent caught in a corner tries other ways.
#pragma once

#include <cfloat>
#include <map>

#include "math/vyxVector3D.h"
#include "platform/physics/vyxPhysicsKit.h"

class CBodyData;

class CAIAgent {
public:
    // `radius` in scene units.
    explicit CAIAgent(float radius);

    // One probe from `from` toward `goal` (metres) against the level shape and its face table.
    // 1 when a probe was cast (or cut short by a wall behind the start or a disabled face), 0 while
    // the straight way to the goal is free or the agent is already there.
    int Path(const vyxPlatform::physics::CKitShape* level, const CBodyData* levelData, const Vector3D& from,
             const Vector3D& goal, float frameTime);
    // Marks of probed faces fade with time; called once a frame.
    void Age(float frameTime);

    // Metres.
    const Vector3D& GetTarget() const { return m_target; }
    float GetRadius() const { return m_radius; }
    const std::map<int, float>& Marks() const { return m_marks; }
    float GetProbeAngle() const { return m_probeAngle; }

private:
    std::map<int, float> m_marks;   // by face attribute; negative: raised since the last ageing
    float m_radius;
    float m_probeAngle = 0.0f;
    Vector3D m_bestPoint;
    float m_bestScore = -FLT_MAX;
    float m_bestAngle = 0.0f;
    float m_previousBestAngle = 0.0f;
    int m_calls = 0;
    bool m_direct = false;
    Vector3D m_target;
};
