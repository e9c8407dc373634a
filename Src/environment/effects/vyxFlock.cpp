/*
 * Steers model objects as boids in three passes per update. A pairwise pass sums each member's
 * neighbour alignment and pull. Steer turns those sums and a wander target into pitch, yaw, roll
 * and speed. Place builds the object's matrix, lets "<prefix>_FlockUpdate" move it and wraps it
 * near the camera. Members hold handles rather than pointers, so deleted objects are dropped at
 * the start of Update and checked again after script calls.
 */
#include "environment/effects/vyxFlock.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "content/models/vyxPMObject.h"
#include "engine/vyxCommandWords.h"
#include "engine/vyxLog.h"
#include "engine/vyxScene.h"
#include "engine/vyxStringUtil.h"
#include "platform/system/vyxRandom.h"
#include "script/host/vyxScriptHost.h"

extern "C" {
#include <lua.h>
}

namespace {

using vyxPlatform::CRandom;

// Pitch moves by this much per update toward the sign of the heading's vertical part, up to plus
// or minus kMaxPitch radians.
constexpr float kPitchStep = 0.01f;
constexpr float kMaxPitch = 0.5f;
constexpr float kWrapDistance = 1000.0f;

// Brings one coordinate within 1000 of the camera's by whole steps of 2000 (as many as that takes);
// true when it moved.
bool WrapNear(float& value, float camera) {
    const float difference = value - camera;
    if (difference > kWrapDistance) {
        // Value 3500 with camera 0: the difference is 3500, trunc(4500 x 0.0005) = 2, so the value
        // drops by 4000 to -500.
        value -= std::trunc((difference + kWrapDistance) * 0.0005f) * 2000.0f;
        return true;
    }
    if (difference < -kWrapDistance) {
        // Value -2500 with camera 0: trunc(3500 x 0.0005) = 1, so the value rises by 2000 to -500.
        value += std::trunc((kWrapDistance - difference) * 0.0005f) * 2000.0f;
        return true;
    }
    return false;
}

}  // namespace

CFlock::CFlock() = default;

CFlock::~CFlock() = default;

int CFlock::Command(CEngine* engine, int status, void* argument) {
    // Only text commands are read, and unknown words are ignored. Every path returns the status
    // unchanged.
    if (status != COMMAND_TEXT || !argument) return status;
    const std::vector<std::string> words = vyxLib::CommandWords(static_cast<const char*>(argument), 5);
    if (words.empty()) return status;
    const std::string command = vyxLib::ToLower(words[0]);
    if (command == "leader") {
        m_leader = vyxLib::CommandLeadingInteger(words, 1);
    } else if (command == "speed") {
        m_speed = vyxLib::CommandNumber(words, 1);
    } else if (command == "flockfactor") {
        m_flockFactor = vyxLib::CommandNumber(words, 1);
    } else if (command == "flockcentering") {
        m_flockCentering = vyxLib::CommandNumber(words, 1);
    } else if (command == "noclip") {
        m_noClip = vyxLib::CommandLeadingInteger(words, 1) > 0;
    } else if (command == "add") {
        Add(engine, words.size() > 1 ? words[1] : std::string());
    }
    return status;
}

bool CFlock::Add(CEngine* engine, const std::string& function) {
    // The cap of 64 is logged on each refused add.
    if (m_boids.size() >= kMaxMembers) {
        vyxLib::LogPrint("Flock: can't add more than %zu members", kMaxMembers);
        return false;
    }
    CScriptHost* host = engine ? engine->GetScriptHost() : nullptr;
    lua_State* L = host ? host->GetLuaState() : nullptr;
    // The Lua function is called with no arguments and one result is expected.
    if (!L || function.empty() || !host->CallGlobal(function.c_str(), 0, 1)) return false;
    // Only a live model object joins: the number is checked against the objects that exist.
    CEngineObject* object = lua_type(L, -1) == LUA_TNUMBER ? vyxLib::LuaToObject(L, -1) : nullptr;
    // The result is popped whether or not it was a number.
    lua_pop(L, 1);
    CPMObject* model = object ? object->AsPMObject() : nullptr;
    if (!model) return false;
    m_boids.push_back(std::make_unique<CBoid>(model));
    return true;
}

// Deleted members are erased before anything else, so the pairwise pass and Steer see only members
// whose object still resolves.
bool CFlock::Update(CEngine* engine) {
    // Members whose object was deleted leave the flock.
    std::erase_if(m_boids, [](const std::unique_ptr<CBoid>& boid) { return !boid->GetObject(); });
    const float dt = engine->GetFrameTime();
    const std::size_t n = m_boids.size();

    for (auto& boid : m_boids) {
        boid->alignment = Vector3D();
        boid->pull = Vector3D();
        boid->neighbours = 0;
    }
    for (std::size_t i = 0; i < n; ++i) {
        CBoid& a = *m_boids[i];
        // Each unordered pair is visited once, and both of its members are updated symmetrically.
        for (std::size_t j = i + 1; j < n; ++j) {
            CBoid& b = *m_boids[j];
            const Vector3D d = a.position - b.position;
            // w is 1 at zero distance and 0 at the 5000-unit radius. Members 2500 apart give (25e6
            // - 6.25e6) / 25e6 = 0.75.
            const float w = (m_radiusSquared - Dot(d, d)) / m_radiusSquared;
            // Written as !(w > 0) so that a NaN weight is skipped too.
            if (!(w > 0.0f)) continue;
            float p = 0.0f;
            if (w > m_separation) p = (w - m_separation) * m_separationScale;
            // With the default separation of 200, w never exceeds it but always exceeds 1 - 200,
            // so p is -w x centering. At w = 0.75 and centering 0.25, p = -0.1875, which draws a
            // toward b.
            if (w > 1.0f - m_separation) p -= w * (1.0f - p) * m_flockCentering;
            const Vector3D u = d.GetNormalized() * p;
            a.pull += u;
            b.pull -= u;
            a.alignment += b.direction * w;
            b.alignment += a.direction * w;
            ++a.neighbours;
            ++b.neighbours;
        }
    }
    // The leader is matched by index, and -1 matches no member.
    for (std::size_t i = 0; i < n; ++i) Steer(*m_boids[i], static_cast<int>(i) == m_leader, dt);

    CScriptHost* host = engine->GetScriptHost();
    if (!GetName().empty() && host->GetLuaState()) {
        lua_pushnumber(host->GetLuaState(), static_cast<lua_Number>(vyxLib::ObjectToLua(this)));
        host->CallGlobal((GetName() + "_Update").c_str(), 1, 0);
    }

    const Vector3D camera = *engine->GetCameraPos();
    // By index and looked up again: a callback may destroy objects or change the flock.
    for (std::size_t i = 0; i < m_boids.size(); ++i) {
        CPMObject* object = m_boids[i]->GetObject();
        if (object && object->IsRenderable()) Place(engine, *m_boids[i], object, camera, dt);
    }
    return true;
}

void CFlock::Steer(CBoid& boid, bool leader, float dt) {
    boid.wrapTimer -= dt;
    // Averaged and minus the member's own direction, the alignment becomes the turn toward the
    // neighbours' mean heading. A member without neighbours keeps its zero sum.
    if (boid.neighbours > 0) boid.alignment = boid.alignment / static_cast<float>(boid.neighbours) - boid.direction;
    const Vector3D steer = boid.alignment + boid.pull;

    boid.retargetTimer -= dt;
    const CPMObject* object = boid.GetObject();
    const bool alive = object && object->GetHealth() > 0.0f;
    if (boid.retargetTimer <= 0.0f && alive) {
        Vector3D offset;
        offset.z = static_cast<float>(CRandom::Next() % 255 - 128);
        // The vertical offset is quartered, so new targets lie mostly level.
        offset.y = static_cast<float>(CRandom::Next() % 255 - 128) * 0.25f;
        offset.x = static_cast<float>(CRandom::Next() % 255 - 128);
        // The reach runs from 1000 (a draw of 0) to about 1992 (a draw of 254).
        const float reach = (static_cast<float>(CRandom::Next() % 255) / 512.0f + 0.5f) * 2000.0f;
        boid.target = boid.position + offset.GetNormalized() * reach;
        // Targets stay under the surface.
        boid.target.y = std::min(boid.target.y, -100.0f);
        boid.pitch = 0.0f;
        // Gives 5 to 14 seconds until the next target.
        boid.retargetTimer = static_cast<float>(CRandom::Next() % 10 + 5);
        // Between 0.8 and almost 1.0 of the heading comes from the target, scaled down as
        // FlockFactor rises. A FlockFactor of 1 leaves only the flock's steering.
        boid.targetWeight = (static_cast<float>(CRandom::Next() % 255) / 255.0f * 0.2f + 0.8f) * (1.0f - m_flockFactor);
    }

    const Vector3D toTarget = (boid.target - boid.position).GetNormalized();
    // The leader follows its target alone and ignores its neighbours.
    const Vector3D heading =
        leader ? toTarget : steer * (1.0f - boid.targetWeight) + toTarget * boid.targetWeight;

    if (heading.y > 0.01f) {
        boid.pitch = std::min(boid.pitch + kPitchStep, kMaxPitch);
    } else if (heading.y < -0.01f) {
        boid.pitch = std::max(boid.pitch - kPitchStep, -kMaxPitch);
    } else {
        boid.pitch *= 0.98f;
    }

    boid.speed = m_speed;
    const Vector3D ground = Vector3D(heading.x, 0.0f, heading.z).GetNormalized();
    const float q = Dot(boid.direction, ground);
    // Only close alignment (cosine above 0.7) adds speed; full alignment adds 0.0015.
    if (q > 0.7f) boid.speed += (q - 0.7f) * 0.005f;
    // The sign of side.y picks the turn direction. Within plus or minus 0.05, the yaw rate only
    // decays.
    const Vector3D side = Cross(ground, boid.direction);
    const float turn = (1.0f - q) * 0.035f;
    if (side.y > 0.05f) {
        // Each update blends 1/20 of the new turn into 19/20 of the old rate. The turn is 0 when
        // aligned and 0.07 when facing away.
        boid.yawRate = (turn + 19.0f * boid.yawRate) * 0.05f;
    } else if (side.y < -0.05f) {
        boid.yawRate = (19.0f * boid.yawRate - turn) * 0.05f;
    } else {
        boid.yawRate *= 0.98f;
    }
    boid.yaw += boid.yawRate;

    if (!alive) {
        // Roll grows by dt up to pi/2 while the object is dead, and it returns to 0 once the
        // object lives.
        if (boid.roll < std::numbers::pi_v<float> / 2.0f) boid.roll += dt;
    } else {
        boid.roll = 0.0f;
    }
}

void CFlock::Place(CEngine* engine, CBoid& boid, CPMObject* object, const Vector3D& camera, float dt) {
    // Pitch is applied before yaw, and roll before both when it is not negligible.
    Matrix4D orientation = Matrix4D::RotationX(-boid.pitch) * Matrix4D::RotationY(-boid.yaw);
    if (std::fabs(boid.roll) > 0.001f) orientation = Matrix4D::RotationZ(boid.roll) * orientation;
    // forward is taken before the scale is set, so it keeps its unit length.
    const Vector3D forward = Vector3D(0.0f, 0.0f, 1.0f) * orientation;
    orientation.SetScale(boid.scale);

    const std::string& prefix = object->GetScriptPrefix();
    CScriptHost* host = engine->GetScriptHost();
    lua_State* L = host->GetLuaState();
    if (!prefix.empty() && L) {
        // The callback gets the object's handle and this update's step along forward, and it
        // returns a blocked flag.
        const Vector3D step = forward * (boid.speed * dt);
        lua_pushnumber(L, static_cast<lua_Number>(vyxLib::ObjectToLua(object)));
        lua_pushnumber(L, step.x);
        lua_pushnumber(L, step.y);
        lua_pushnumber(L, step.z);
        if (host->CallGlobal((prefix + "_FlockUpdate").c_str(), 4, 1)) {
            const bool blocked = lua_tonumber(L, -1) > 0;
            lua_pop(L, 1);
            // A blocked member heads fully (weight 1) for a point 100 units behind it, for 2
            // seconds.
            if (blocked) {
                // Turn back toward a point just behind.
                boid.target = boid.position - boid.direction * 100.0f;
                boid.retargetTimer = 2.0f;
                boid.targetWeight = 1.0f;
            }
        }
    }
    // Read after the callback, which moves the object forward.
    if (CEngine::HandleToObject(boid.GetHandle()) != object) return;
    // The check just above leaves the object alone when the callback destroyed it or its handle
    // now names another object.
    Vector3D position = object->GetWorldMatrix()->GetPosition();

    // Wrap checks run at most every 0.5 seconds per member.
    if (boid.wrapTimer < 0.0f) {
        boid.wrapTimer = 0.5f;
        if (!m_noClip) {
            const bool movedX = WrapNear(position.x, camera.x);
            const bool movedZ = WrapNear(position.z, camera.z);
            // A wrapped member without a script prefix keeps its wrapped position and gets no
            // offer.
            if ((movedX || movedZ) && !prefix.empty()) {
                // An accepted spawn retargets on the next Steer; a refused one pushes the next
                // wrap check to 2 seconds.
                if (OfferSpawn(engine, object, position))
                    boid.retargetTimer = 0.0f;
                else
                    boid.wrapTimer = 2.0f;
            }
        }
    }
    orientation.SetPosition(position);
    object->SetLocalMatrix(orientation);
    // Direction and position are kept for the next pairwise pass.
    boid.direction = forward;
    boid.position = position;
}

bool CFlock::OfferSpawn(CEngine* engine, CPMObject* object, Vector3D& position) {
    CScriptHost* host = engine->GetScriptHost();
    lua_State* L = host->GetLuaState();
    if (!L) return false;
    lua_pushnumber(L, static_cast<lua_Number>(vyxLib::ObjectToLua(object)));
    lua_pushnumber(L, position.x);
    lua_pushnumber(L, position.y);
    lua_pushnumber(L, position.z);
    // Four results are expected: x, y and z, then an acceptance flag on top of the stack.
    if (!host->CallGlobal((object->GetScriptPrefix() + "_FlockSpawn").c_str(), 4, 4)) return false;
    const bool ok = lua_tonumber(L, -1) > 0;
    // The coordinates sit at -4 to -2, below the flag.
    if (ok)
        position = Vector3D(static_cast<float>(lua_tonumber(L, -4)), static_cast<float>(lua_tonumber(L, -3)),
                            static_cast<float>(lua_tonumber(L, -2)));
    // All four results are popped whether or not the spawn was accepted.
    lua_pop(L, 4);
    return ok;
}
