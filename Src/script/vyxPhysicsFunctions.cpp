// Body makers, body settings, joints, rays and the level's collision.
#include "script/vyxPhysicsFunctions.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <numbers>
#include <strings.h>

#include "content/models/vyxPMObject.h"
#include "content/models/vyxPMTemplate.h"
#include "engine/vyxScene.h"
#include "engine/vyxTransformable.h"
#include "physics/vyxCollisionGeometry.h"
#include "physics/vyxPhysicsCallbacks.h"
#include "physics/vyxPhysicsWorld.h"
#include "script/host/vyxScriptArgs.h"
#include "script/vyxPhysicsArgs.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace kit = vyxPlatform::physics;

namespace vyxLib {

namespace {

// BoxInertia multiplies this share by the mass and by the sum of the squared lengths of the two
// sides that lie across each axis.
constexpr float kInertiaShare = 0.058333334f;   // 7/120, as the hollow box's inertia is given

// Gives the kit's id for the body as a Lua number; onground and intersectall return it as their
// body result.
double BodyNumber(const kit::CKitBody* body) { return static_cast<double>(kit::BodyId(body)); }

// The world at argument 1 and the body of the object at argument 2.
struct SBody {
    // Set from argument 1; when it is missing, GetBody stops before the other fields are filled
    // in.
    CPhysicsWorld* world = nullptr;
    CTransformable* object = nullptr;
    // Found by the world from the object; stays null when argument 2 names no object.
    kit::CKitBody* body = nullptr;
    // The per-body record that the settings functions change; a true return from GetBody means it
    // was found.
    CBodyData* data = nullptr;
};

// Callers may use world, body and data only after a true return; every caller returns no results
// when this fails.
bool GetBody(lua_State* L, SBody& out) {
    out.world = LuaToPhysicsWorld(L, 1);
    if (!out.world) return false;
    out.object = LuaToTransformable(L, 2);
    out.body = out.object ? out.world->FindBody(out.object) : nullptr;
    out.data = CBodyData::Of(out.body);
    return out.data != nullptr;
}

// The body argument, where 0 or nil stands for the level.
bool GetBodyOrLevel(lua_State* L, SBody& out) {
    // luaL_optnumber raises a Lua error on a non-number, so objects are passed here as numbers;
    // any nonzero value goes through GetBody, and 0 or nil choose the level body instead.
    if (luaL_optnumber(L, 2, 0) != 0) return GetBody(L, out);
    out.world = LuaToPhysicsWorld(L, 1);
    out.body = out.world ? out.world->GetLevelBody() : nullptr;
    out.data = CBodyData::Of(out.body);
    return out.data != nullptr;
}

// True only for a number above 0, so -1 counts as off; a missing argument gives def, and Flag(L,
// 3, 1) with nil is on.
bool Flag(lua_State* L, int index, double def) { return luaL_optnumber(L, index, def) > 0; }

// A body the kit put to sleep would ignore what a script just changed, and keep forces stored
// meanwhile for one step when something else wakes it. A body frozen by enable stays frozen.
void Wake(const SBody& b) {
    if (!b.data->frozen) kit::UnfreezeBody(b.world->Kit(), b.body);
}

// A function that changes the body of the object at argument 2 and returns nothing.
template <typename Change>
int WithBody(lua_State* L, Change change) {
    SBody b;
    if (!GetBody(L, b)) return 0;
    // The change is made first and the body is woken after it, so a sleeping body takes the new
    // value on the next step.
    change(b);
    Wake(b);
    // No results whether or not the body was found, so a script cannot tell a missing body from
    // success.
    return 0;
}

// ---- Body makers ----------------------------------------------------------------------------

struct SModel {
    CPhysicsWorld* world = nullptr;
    CPMObject* model = nullptr;
    CPMTemplate* tmpl = nullptr;
};

// The model is read only when the world was found; success needs a template, because every body
// maker reads the template's box or vertices.
bool GetModel(lua_State* L, SModel& out) {
    out.world = LuaToPhysicsWorld(L, 1);
    out.model = out.world ? LuaToPMObject(L, 2) : nullptr;
    out.tmpl = out.model ? out.model->GetTemplate() : nullptr;
    return out.tmpl != nullptr;
}

// Returns the float from the world's MakeBody as the single result.
int PushVolume(lua_State* L, float volume) {
    lua_pushnumber(L, volume);
    return 1;
}

// The template box scaled by the largest axis scale of the object, in metres.
void ScaledBox(const SModel& m, Vector3D& lo, Vector3D& hi) {
    // One factor for all three axes: the largest axis scale times 0.01 from scene units to metres.
    // A scale of (2,1,1) with a box max of 50 on Y gives 50*2*0.01 = 1 m.
    const float s = m.model->GetWorldMatrix()->GetScale().GetMaxComponent() * 0.01f;
    lo = m.tmpl->GetBoxMin() * s;
    hi = m.tmpl->GetBoxMax() * s;
}

Vector3D BoxInertia(float mass, const Vector3D& s) {
    return Vector3D(mass * (s.y * s.y + s.z * s.z) * kInertiaShare, mass * (s.x * s.x + s.z * s.z) * kInertiaShare,
                    mass * (s.x * s.x + s.y * s.y) * kInertiaShare);
}

float MakeBody(const SModel& m, kit::CKitShape* shape, float mass, const Vector3D& inertia) {
    return m.world->MakeBody(m.model, shape, mass, inertia);
}

// Arguments: world, model, mass at 3 (default 1), and a padding at 4-6 in scene units that is
// added to the box's size.
int VYX_newbox(lua_State* L) {
    SModel m;
    if (!GetModel(L, m)) return 0;
    const float mass = PhysicsAmount(L, 3, 1);
    const Vector3D pad = PhysicsLengths(L, 4) * 0.01f;
    Vector3D lo, hi;
    ScaledBox(m, lo, hi);
    const Vector3D size = hi - lo + pad;
    // A template box need not be centred on the model's origin, so the kit box is moved to the
    // box's centre.
    const Matrix4D offset = Matrix4D::Translation((lo + hi) * 0.5f);
    // Each side is at least 0.2 m, and a negative padding that shrinks a side below that is raised
    // back; the body is given an inertia of (1,1,1).
    kit::CKitShape* box = kit::CreateBox(m.world->Kit(), std::max(size.x, 0.2f), std::max(size.y, 0.2f),
                                         std::max(size.z, 0.2f), offset.Data());
    return PushVolume(L, MakeBody(m, box, mass, Vector3D(1, 1, 1)));
}

int VYX_newhollowbox(lua_State* L) {
    SModel m;
    if (!GetModel(L, m)) return 0;
    const float mass = PhysicsAmount(L, 3, 1);
    // Wall thickness at 4-6 and an outward inset at 7-9, both in scene units and turned into
    // metres here.
    const Vector3D wallArg = PhysicsLengths(L, 4) * 0.01f;
    const Vector3D inset = PhysicsLengths(L, 7) * 0.01f;
    const Vector3D w(std::max(wallArg.x, 0.2f), std::max(wallArg.y, 0.2f), std::max(wallArg.z, 0.2f));
    Vector3D lo, hi;
    ScaledBox(m, lo, hi);
    const Vector3D s = hi - lo;
    struct SWall {
        Vector3D size, at;
    };
    // Two walls per axis, each as large as the box across the other two axes. The inset moves the
    // low wall down and the high wall up: with lo.x = -1, hi.x = 1, w.x = 0.2 and no inset, the
    // walls sit at -1 and 0.8.
    const SWall walls[6] = {
        {{w.x, s.y, s.z}, {lo.x - inset.x, 0, 0}}, {{w.x, s.y, s.z}, {hi.x - w.x + inset.x, 0, 0}},
        {{s.x, w.y, s.z}, {0, lo.y - inset.y, 0}}, {{s.x, w.y, s.z}, {0, hi.y - w.y + inset.y, 0}},
        {{s.x, s.y, w.z}, {0, 0, lo.z - inset.z}}, {{s.x, s.y, w.z}, {0, 0, hi.z - w.z + inset.z}},
    };
    kit::CKitShape* parts[6];
    for (int i = 0; i < 6; ++i) {
        const Matrix4D offset = Matrix4D::Translation(walls[i].at);
        parts[i] = kit::CreateBox(m.world->Kit(), walls[i].size.x, walls[i].size.y, walls[i].size.z, offset.Data());
    }
    // The compound is built before its parts are released, so CreateCompound receives live shapes.
    kit::CKitShape* compound = kit::CreateCompound(m.world->Kit(), 6, parts);
    for (kit::CKitShape* part : parts) kit::ReleaseShape(m.world->Kit(), part);
    // The inertia comes from the box's own extent s; the walls' thickness and inset are left out.
    return PushVolume(L, MakeBody(m, compound, mass, BoxInertia(mass, s)));
}

int VYX_newconvexhull(lua_State* L) {
    SModel m;
    if (!GetModel(L, m)) return 0;
    const float mass = PhysicsAmount(L, 3, 1);
    // An empty template makes no body and returns no results.
    const unsigned count = m.tmpl->GetNumVertices();
    if (count == 0) return 0;
    std::vector<float> points;
    points.reserve(count * 3);
    Vector3D mean;
    // The vertices are only turned into metres; the object's scale is not applied, unlike the box
    // used for the inertia below.
    for (unsigned i = 0; i < count; ++i) mean += m.tmpl->GetVertices()[i] * 0.01f;
    mean /= static_cast<float>(count);
    for (unsigned i = 0; i < count; ++i) {
        // Points are centred on their mean, and the offset below moves the hull back to the mean.
        const Vector3D p = m.tmpl->GetVertices()[i] * 0.01f - mean;
        points.insert(points.end(), {p.x, p.y, p.z});
    }
    const Matrix4D offset = Matrix4D::Translation(mean);
    kit::CKitShape* hull =
        kit::CreateConvexHull(m.world->Kit(), static_cast<int>(count), points.data(), 12, offset.Data());
    // Points that span no volume (a flat model) make no hull and no body.
    if (!hull) return 0;
    Vector3D lo, hi;
    ScaledBox(m, lo, hi);
    // The inertia uses the box scaled by the object, even though the hull itself was built
    // unscaled.
    return PushVolume(L, MakeBody(m, hull, mass, BoxInertia(mass, hi - lo)));
}

// The template box turned and scaled like the object (its translation left out), in metres.
void TurnedBox(const SModel& m, Vector3D& centre, Vector3D& size) {
    // A copy of the object's world matrix; zeroing its position keeps only turn and scale.
    Matrix4D turn = *m.model->GetWorldMatrix();
    turn.SetPosition(Vector3D());
    BoundingBox box;
    box.SetTransformed(m.tmpl->GetBoxMin(), m.tmpl->GetBoxMax(), turn);
    // (min+max)/2 in scene units times 0.01: a box from 0 to 200 gives a centre of 1 m and a size
    // of 2 m.
    centre = (box.min + box.max) * 0.005f;
    size = (box.max - box.min) * 0.01f;
}

enum class ERound { kCylinder, kCapsule, kEllipsoid };

int MakeRound(lua_State* L, ERound kind) {
    SModel m;
    if (!GetModel(L, m)) return 0;
    const float mass = PhysicsAmount(L, 3, 1);
    // The radius padding at 4 and the length padding at 5 are in scene units; the mass is at 3.
    const float radiusPad = PhysicsLength(L, 4, 0) * 0.01f;
    const float lengthPad = PhysicsLength(L, 5, 0) * 0.01f;
    Vector3D centre, d;
    TurnedBox(m, centre, d);
    // The kit's round shapes lie along X: turned onto the box's long axis, then moved to its centre.
    const Matrix4D turn = kind == ERound::kCylinder ? Matrix4D::RotationZ(std::numbers::pi_v<float> / 2) : Matrix4D::RotationY(std::numbers::pi_v<float> / 2);
    const Matrix4D offset = turn * Matrix4D::Translation(centre);
    kit::CKitWorld* world = m.world->Kit();
    kit::CKitShape* shape = nullptr;
    switch (kind) {
        case ERound::kCylinder:
            // Radius is half the X extent and length is the Y extent: a turned box of (1,3,1) m
            // with no padding gives radius 0.5 and length 3.
            shape = kit::CreateCylinder(world, d.x / 2 + radiusPad, d.y + lengthPad, offset.Data());
            break;
        case ERound::kCapsule:
            // A capsule takes its radius from half the Y extent and its length from the Z extent.
            shape = kit::CreateCapsule(world, d.y / 2 + radiusPad, d.z + lengthPad, offset.Data());
            break;
        case ERound::kEllipsoid: {
            // The ellipsoid's two equal radii come from half the Y extent and its long radius from
            // half the Z extent; the X extent is not used.
            const float r = d.y / 2 + radiusPad;
            shape = kit::CreateEllipsoid(world, (d.z + lengthPad) / 2, r, r, offset.Data());
            break;
        }
    }
    // Like newbox, the round bodies are given an inertia of (1,1,1) whatever their mass or size.
    return PushVolume(L, MakeBody(m, shape, mass, Vector3D(1, 1, 1)));
}

int VYX_newcylinder(lua_State* L) { return MakeRound(L, ERound::kCylinder); }
int VYX_newcapsule(lua_State* L) { return MakeRound(L, ERound::kCapsule); }
int VYX_newbellipse(lua_State* L) { return MakeRound(L, ERound::kEllipsoid); }

// The argument order differs from the other makers: radii at 3-5, mass at 6, offset at 7-9. ry and
// rz default to rx, so newsphere(w, m, 50) makes a 0.5 m sphere.
int VYX_newsphere(lua_State* L) {
    SModel m;
    if (!GetModel(L, m)) return 0;
    const float rx = PhysicsLength(L, 3, 1);
    const float ry = PhysicsLength(L, 4, rx);
    const float rz = PhysicsLength(L, 5, rx);
    const float mass = PhysicsAmount(L, 6, 1);
    const Matrix4D offset = Matrix4D::Translation(PhysicsLengths(L, 7) * 0.01f);
    kit::CKitShape* sphere = kit::CreateEllipsoid(m.world->Kit(), rx * 0.01f, ry * 0.01f, rz * 0.01f, offset.Data());
    return PushVolume(L, MakeBody(m, sphere, mass, Vector3D(1, 1, 1)));
}

// ---- Body settings --------------------------------------------------------------------------

int VYX_gravity(lua_State* L) {
    // Argument 1 is the value here, not a world; the setting does not belong to any single world.
    SetPhysicsGravity(PhysicsAmount(L, 1, 980));
    return 0;
}

int VYX_reset(lua_State* L) {
    // Only marks the request; the flag is read outside this file.
    return WithBody(L, [&](SBody& b) { b.data->resetRequested = true; });
}

int VYX_onground(lua_State* L) {
    SBody b;
    if (!GetBody(L, b)) return 0;
    CBodyData& d = *b.data;
    // Turned into scene units, as all positions returned to scripts are.
    const Vector3D contact = d.levelContact * 100.0f;
    // Eight results: ground contact, level touched, other object, contact point, level face id,
    // and other body.
    PushNumbers(L, {d.groundContact ? 1.0 : 0.0, d.touchedLevel ? 1.0 : 0.0,
                    static_cast<double>(ObjectToLua(d.otherObject)), contact.x, contact.y, contact.z,
                    static_cast<double>(d.levelFaceId), BodyNumber(d.otherBody)});
    // Reading clears the latched contact, so each contact is reported once; a second call before
    // new contacts reports no ground and no other object.
    d.groundContact = d.touchedLevel = false;
    d.otherObject = nullptr;
    d.otherBody = nullptr;
    return 8;
}

int VYX_buoyancy(lua_State* L) {
    return WithBody(L, [&](SBody& b) {
        // Flag at 3, then density at 4 and the two viscosities at 5 and 6, all defaulting to 0.
        b.data->buoyancy = Flag(L, 3, 0);
        b.data->fluidDensity = PhysicsAmount(L, 4, 0);
        b.data->linearViscosity = PhysicsAmount(L, 5, 0);
        b.data->angularViscosity = PhysicsAmount(L, 6, 0);
    });
}

int VYX_transform(lua_State* L) {
    // Hands the body and its object to the world's PlaceBody, then wakes the body.
    return WithBody(L, [&](SBody& b) { b.world->PlaceBody(b.body, b.object); });
}

int VYX_nogravity(lua_State* L) {
    return WithBody(L, [&](SBody& b) { b.data->noGravity = Flag(L, 3, 0); });
}

int VYX_nosink(lua_State* L) {
    return WithBody(L, [&](SBody& b) { b.data->sinkFactor = PhysicsAmount(L, 3, 0); });
}

int VYX_enable(lua_State* L) {
    SBody b;
    if (!GetBody(L, b)) return 0;
    // Counts arguments given, explicit nils included, so enable(w, o, 1, nil) still takes the
    // placement branch.
    const int n = lua_gettop(L);
    const bool on = Flag(L, 3, 1);
    kit::CKitWorld* world = b.world->Kit();
    // Unfreezes when switching on a body frozen by enable or by the kit, and also whenever a
    // position is given, even with the flag at 0.
    if ((on && (b.data->frozen || kit::IsBodyFrozen(b.body))) || n > 3) {
        kit::UnfreezeBody(world, b.body);
        if (n > 3) {
            Matrix4D m;
            kit::BodyGetMatrix(b.body, m.Data());
            // The current position in scene units, used for any coordinate left out.
            const Vector3D here = m.GetPosition() * 100.0f;
            const Vector3D p(PhysicsLength(L, 4, here.x), PhysicsLength(L, 5, here.y), PhysicsLength(L, 6, here.z));
            // With a seventh argument the whole matrix becomes a plain Y turn, dropping any other
            // turn and any scale; without it the current turn is kept.
            if (n > 6) m = Matrix4D::RotationY(PhysicsAmount(L, 7, 0));
            m.SetPosition(p * 0.01f);
            kit::BodySetMatrix(b.body, m.Data());
        }
        b.data->frozen = false;
    } else if (!on && !b.data->frozen) {
        kit::FreezeBody(world, b.body);
        b.data->frozen = true;
    }
    return 0;
}

void Impulse(kit::CKitBody* body, const Vector3D& velocity, const Vector3D& point) {
    // The point is raised by 100 scene units before it is turned into metres: a point at (0,0,0)
    // gives (0,1,0) m. The velocity is passed on without conversion.
    const Vector3D at = (point + Vector3D(0, 100, 0)) * 0.01f;
    kit::BodyAddImpulse(body, &velocity.x, &at.x);
}

int VYX_impulse(lua_State* L) {
    SBody b;
    if (!GetBody(L, b)) return 0;
    // The object's own position, used for any point coordinate left out; the velocity is read from
    // arguments 3-5.
    const Vector3D here = b.object->GetWorldMatrix()->GetPosition();
    const Vector3D point(PhysicsLength(L, 6, here.x), PhysicsLength(L, 7, here.y), PhysicsLength(L, 8, here.z));
    Impulse(b.body, PhysicsAmounts(L, 3), point);
    return 0;
}

int VYX_impulsebody(lua_State* L) {
    CPhysicsWorld* world = LuaToPhysicsWorld(L, 1);
    // Numbers from scripts name bodies only while those bodies live.
    kit::CKitBody* body = world ? world->FindLiveBody(luaL_optnumber(L, 2, 0)) : nullptr;
    // Arguments 3-5 give the velocity and 6-8 the point, each defaulting to 0, so a missing point
    // means the origin plus the 1 m lift.
    if (body) Impulse(body, PhysicsAmounts(L, 3), PhysicsLengths(L, 6));
    return 0;
}

int VYX_force(lua_State* L) {
    // Adds to the stored force rather than replacing it, so two calls before it is used are
    // summed.
    return WithBody(L, [&](SBody& b) { b.data->force += PhysicsAmounts(L, 3); });
}

int VYX_mass(lua_State* L) {
    return WithBody(L, [&](SBody& b) {
        // Mass at 3 and three inertias at 4-6, each defaulting to 1 and clamped only as amounts.
        kit::BodySetMass(b.body, PhysicsAmount(L, 3, 1), PhysicsAmount(L, 4, 1), PhysicsAmount(L, 5, 1),
                         PhysicsAmount(L, 6, 1));
    });
}

int VYX_angularfade(lua_State* L) {
    return WithBody(L, [&](SBody& b) { b.data->angularFade = PhysicsAmount(L, 3, 0); });
}

int VYX_linearfade(lua_State* L) {
    return WithBody(L, [&](SBody& b) {
        b.data->linearFade = PhysicsAmount(L, 3, 0);
        b.data->speedClamp = Flag(L, 4, 0);
        b.data->maxSpeed = PhysicsAmount(L, 5, FLT_MAX);
    });
}

int VYX_autodisable(lua_State* L) {
    // Any nonzero integer switches automatic freezing on.
    return WithBody(L, [&](SBody& b) { kit::BodySetAutoFreeze(b.body, ScriptOptInt(L, 3, 0) != 0); });
}

int VYX_autofreezetreshold(lua_State* L) {
    return WithBody(L, [&](SBody& b) {
        kit::BodySetFreezeThreshold(b.body, PhysicsAmount(L, 3, 0), PhysicsAmount(L, 4, 0), ScriptOptInt(L, 5, 0));
    });
}

int VYX_getspeed(lua_State* L) {
    SBody b;
    if (!GetBody(L, b)) return 0;
    Vector3D v;
    kit::BodyGetVelocity(b.body, &v.x);
    // Speed first, then the components, in the kit's units; they are not multiplied by 100 as
    // positions are.
    return PushNumbers(L, {v.Length(), v.x, v.y, v.z});
}

int VYX_setmaterial(lua_State* L) {
    SBody b;
    if (!GetBody(L, b)) return 0;
    // A missing kind raises a Lua error.
    const char* kind = luaL_checkstring(L, 3);
    kit::CKitWorld* world = b.world->Kit();
    const int standard = kit::DefaultMaterialGroup(world);
    // -1 means the body has no group of its own yet; the first call makes one for it alone and
    // hooks the contact callbacks between it and the default group, so later calls reuse that
    // group.
    if (b.data->materialGroup == -1) {
        const int group = kit::CreateMaterialGroup(world);
        kit::BodySetMaterialGroup(b.body, group);
        b.data->materialGroup = group;
        kit::SetMaterialCollisionCallbacks(world, group, standard, nullptr, ContactBeginCallback, ContactProcessCallback,
                                           ContactEndCallback);
    }
    // Only "friction", in any letter case, changes a setting; any other kind still creates the
    // group. The two values at 4 and 5 default to 1 and 0.5.
    if (strcasecmp(kind, "friction") == 0)
        kit::SetMaterialDefaultFriction(world, standard, kit::BodyGetMaterialGroup(b.body), PhysicsAmount(L, 4, 1),
                                        PhysicsAmount(L, 5, 0.5));
    return 0;
}

int VYX_transformflags(lua_State* L) {
    return WithBody(L, [&](SBody& b) {
        // Three flags default to off; useScale defaults to on.
        b.data->useBodyRotation = Flag(L, 3, 0);
        b.data->stayUnder = Flag(L, 4, 0);
        b.data->rideSurface = Flag(L, 5, 0);
        b.data->useScale = Flag(L, 6, 1);
    });
}

// Only the level's body has faces: 0 or nil names it, as for intersect.
int VYX_disablesub(lua_State* L) {
    SBody b;
    // The face index is at 3 (default 0) and the flag at 4 (default 1).
    if (GetBodyOrLevel(L, b)) b.data->DisableSubPart(ScriptOptInt(L, 3, 0), Flag(L, 4, 1));
    return 0;
}

int VYX_closestobj(lua_State* L) {
    CPhysicsWorld* world = LuaToPhysicsWorld(L, 1);
    if (!world) return 0;
    // The point is at 2-4 in scene units, and an object to skip is at 5.
    const Vector3D p = PhysicsLengths(L, 2);
    const CTransformable* exclude = LuaToTransformable(L, 5);
    float best = FLT_MAX;
    for (const auto& [object, body] : world->Bodies()) {
        if (object == exclude) continue;
        // Distance from the body's position in scene units minus the object's radius, so it goes
        // below 0 inside the radius: a body at (1,0,0) m, the point at the origin and a radius of
        // 30 give 70. With no bodies, or only the skipped one, the result is FLT_MAX.
        best = std::min(best, (BodyPosition(body) * 100.0f - p).Length() - object->GetRadius());
    }
    lua_pushnumber(L, best);
    return 1;
}

int VYX_deleteobj(lua_State* L) {
    CPhysicsWorld* world = LuaToPhysicsWorld(L, 1);
    CTransformable* object = world ? LuaToTransformable(L, 2) : nullptr;
    if (object) world->DeleteObject(object);
    return 0;
}

int VYX_cancollide(lua_State* L) {
    return WithBody(L, [&](SBody& b) { b.data->rayHittable = Flag(L, 3, 0); });
}

int VYX_collidewithworld(lua_State* L) {
    // Always returns 0; registration passes this function by without the guard.
    lua_pushnumber(L, 0);
    return 1;
}

int VYX_geometry(lua_State* L) {
    CPhysicsWorld* world = LuaToPhysicsWorld(L, 1);
    if (!world) return 0;
    // lua_isstring is also true for a number, which lua_tostring turns into text in place.
    const char* cache = lua_isstring(L, 3) ? lua_tostring(L, 3) : nullptr;
    CCollisionGeometry::Build(world, LuaToObject(L, 2), cache, PhysicsLength(L, 4, 0), Flag(L, 5, 1));
    return 0;
}

// ---- Joints ---------------------------------------------------------------------------------

void DestroyJoint(CPhysicsWorld* world, kit::CKitJoint*& joint) {
    // The field is cleared in every case, so callers can test it for a live joint.
    if (joint) kit::DestroyJoint(world->Kit(), joint);
    joint = nullptr;
}

int VYX_slider(lua_State* L) {
    SBody b;
    if (!GetBody(L, b)) return 0;
    // The flag at 4 defaults to off, so a call without it removes the slider.
    if (!Flag(L, 4, 0)) {
        DestroyJoint(b.world, b.data->sliderJoint);
        return 0;
    }
    // One slider per body: while one exists, a new call with the flag on changes nothing, not even
    // the pivot.
    if (b.data->sliderJoint) return 0;
    const CTransformable* other = LuaToTransformable(L, 3);
    const Vector3D pivot = PhysicsLengths(L, 5) * 0.01f;
    // The direction is passed as given, without normalizing.
    const Vector3D direction = PhysicsAmounts(L, 8);
    kit::CKitJoint* joint = kit::CreateSlider(b.world->Kit(), &pivot.x, &direction.x, b.body,
                                              other ? b.world->FindBody(other) : nullptr);
    if (!joint) return 0;
    // The limit callback gets the body's data, which holds the limits that sliderlimits stores.
    kit::JointSetUserData(joint, b.data);
    kit::JointSetLimitCallback(joint, SliderLimitCallback);
    b.data->sliderJoint = joint;
    return 0;
}

int VYX_sliderlimits(lua_State* L) {
    return WithBody(L, [&](SBody& b) {
        // Given in scene units and stored in metres.
        b.data->sliderMin = PhysicsLength(L, 3, 0) * 0.01f;
        b.data->sliderMax = PhysicsLength(L, 4, 0) * 0.01f;
    });
}

int VYX_hinge(lua_State* L) {
    SBody b;
    if (!GetBody(L, b)) return 0;
    if (!Flag(L, 4, 0)) {
        DestroyJoint(b.world, b.data->hingeJoint);
        return 0;
    }
    // As with the slider, an existing hinge is kept and the new pivot and axis are ignored.
    if (b.data->hingeJoint) return 0;
    const Vector3D pivot = PhysicsLengths(L, 5) * 0.01f;
    const Vector3D axis = PhysicsAmounts(L, 8);
    // The third argument is not used: a hinge always ties its body to the static world.
    kit::CKitJoint* joint = kit::CreateHinge(b.world->Kit(), &pivot.x, &axis.x, b.body, nullptr);
    if (!joint) return 0;
    kit::JointSetUserData(joint, b.data);
    kit::JointSetLimitCallback(joint, HingeLimitCallback);
    b.data->hingeJoint = joint;
    return 0;
}

int VYX_hingelimit(lua_State* L) {
    return WithBody(L, [&](SBody& b) { b.data->hingeLimit = PhysicsAmount(L, 3, 0); });
}

int VYX_pinup(lua_State* L) {
    SBody b;
    if (!GetBody(L, b)) return 0;
    // Unlike slider and hinge, the flag here is at 6 and defaults to on.
    if (!Flag(L, 6, 1)) {
        DestroyJoint(b.world, b.data->upVectorJoint);
        return 0;
    }
    // The pin defaults to (0,1,0).
    const Vector3D pin(PhysicsAmount(L, 3, 0), PhysicsAmount(L, 4, 1), PhysicsAmount(L, 5, 0));
    // An existing joint gets the new pin instead of being made again; no user data or limit
    // callback is set.
    if (b.data->upVectorJoint) kit::UpVectorSetPin(b.data->upVectorJoint, &pin.x);
    else b.data->upVectorJoint = kit::CreateUpVector(b.world->Kit(), &pin.x, b.body);
    return 0;
}

// ---- Rays -----------------------------------------------------------------------------------

int PushZeros(lua_State* L, int count) {
    // Fills every result slot with 0, so a miss still returns the same number of values as a hit.
    for (int i = 0; i < count; ++i) lua_pushnumber(L, 0);
    return count;
}

int VYX_intersect(lua_State* L) {
    SBody b;
    // Body or level at 2, ray start at 3-5 and end at 6-8, all in scene units.
    if (!GetBodyOrLevel(L, b)) return 0;
    Vector3D s = PhysicsLengths(L, 3) * 0.01f;
    const Vector3D e = PhysicsLengths(L, 6) * 0.01f;
    // A moving body's shape lies in its own space: the ray goes there, its normal comes back.
    Matrix4D place(1.0f);
    // The level body keeps the identity placement.
    if (!b.data->isLevel) kit::BodyGetMatrix(b.body, place.Data());
    const Matrix4D inverse = place.GetInverse();
    const kit::CKitShape* shape = kit::BodyGetShape(b.body);
    // At most 9 casts; each hit on a disabled face moves the start 1 cm past it, and after 9 such
    // hits the call returns no results at all.
    for (int cast = 0; cast < 9; ++cast) {
        const Vector3D from = s * inverse, to = e * inverse;
        Vector3D n;
        int a = 0;
        const float t = kit::ShapeRayCast(shape, &from.x, &to.x, &n.x, &a);
        // The negated test also catches NaN; a miss returns eight zeros.
        if (!(t >= 0.0f && t <= 1.0f)) return PushZeros(L, 8);
        // t counts along the current, possibly moved, segment from s to e.
        const Vector3D q = s + (e - s) * t;
        if (b.data->IsFaceDisabled(a)) {
            s = q + (e - s).GetNormalized() * 0.01f;
            continue;
        }
        // Transforming by the whole matrix and then subtracting its position leaves only the turn
        // applied to the normal.
        const Vector3D normal = n * place - place.GetPosition();
        lua_pushnumber(L, 1);
        // Results: 1, the hit in scene units, the normal, then the face id.
        PushVector(L, q * 100.0f);
        PushVector(L, normal);
        lua_pushnumber(L, b.data->FaceId(a));
        return 8;
    }
    return 0;
}

int VYX_intersectall(lua_State* L) {
    CPhysicsWorld* world = LuaToPhysicsWorld(L, 1);
    if (!world) return 0;
    const Vector3D s = PhysicsLengths(L, 2) * 0.01f;
    const Vector3D e = PhysicsLengths(L, 5) * 0.01f;
    SWorldRayRecord record;
    // The filter fills the record; record.best is read as a parameter along s..e, and a value
    // below 1 means a hit.
    kit::WorldRayCast(world->Kit(), &s.x, &e.x, WorldRayFilter, &record);
    Vector3D g = s + (e - s) * record.best;
    if (record.levelHit) {
        const CBodyData* level = CBodyData::Of(world->GetLevelBody());
        // Without the level's data the call returns no results at all.
        if (!level) return 0;
        const kit::CKitShape* shape = kit::BodyGetShape(world->GetLevelBody());
        // Parameters count along the whole ray, also after a disabled face moved the start on.
        float start = 0.0f;
        float t = record.levelT;
        int a = record.levelAttribute;
        const float length = (e - s).Length();
        // At most 4 tries: the first uses the level hit the record already holds, and later tries
        // cast again from start to the end.
        for (int cast = 0; cast < 4; ++cast) {
            if (cast > 0) {
                const Vector3D from = s + (e - s) * start;
                Vector3D n;
                const float local = kit::ShapeRayCast(shape, &from.x, &e.x, &n.x, &a);
                // Maps the local parameter onto the whole ray: start 0.5 and local 0.2 give 0.5 +
                // 0.5*0.2 = 0.6.
                t = start + (1.0f - start) * local;
                // A local value of 1 counts as a miss here.
                if (!(local >= 0.0f && local < 1.0f)) break;
            }
            // The level replaces the body hit only when it lies strictly nearer.
            if (!(t >= 0.0f && t < 1.0f && t < record.best)) break;
            if (level->IsFaceDisabled(a)) {
                // Moves 1 cm in whole-ray terms: on a 10 m ray that is 0.001. A zero-length ray
                // adds 1, which ends the loop.
                start = t + (length > 0 ? 0.01f / length : 1.0f);
                continue;
            }
            g = s + (e - s) * t;
            record.best = t;
            record.faceId = level->FaceId(a);
            // A level hit reports no object and the level's body.
            record.object = nullptr;
            record.body = world->GetLevelBody();
            break;
        }
    }
    // Seven results: 1, the point in scene units, the object, the body, then the face id.
    if (record.best < 1.0f) {
        lua_pushnumber(L, 1);
        PushVector(L, g * 100.0f);
        lua_pushnumber(L, static_cast<double>(ObjectToLua(record.object)));
        lua_pushnumber(L, BodyNumber(record.body));
        lua_pushnumber(L, record.faceId);
        return 7;
    }
    // A miss gives six zeros and -1 in the face id slot.
    PushZeros(L, 6);
    lua_pushnumber(L, -1);
    return 7;
}

}  // namespace

const std::vector<ScriptFunction>& BodyScriptFunctions() {
    // Built once on the first call and shared afterwards; it holds 39 entries.
    static const std::vector<ScriptFunction> functions = {
        {"newbox", VYX_newbox},
        {"newhollowbox", VYX_newhollowbox},
        {"newconvexhull", VYX_newconvexhull},
        {"newcylinder", VYX_newcylinder},
        {"newsphere", VYX_newsphere},
        {"newcapsule", VYX_newcapsule},
        {"newbellipse", VYX_newbellipse},
        {"gravity", VYX_gravity},
        {"reset", VYX_reset},
        {"onground", VYX_onground},
        {"buoyancy", VYX_buoyancy},
        {"transform", VYX_transform},
        {"nogravity", VYX_nogravity},
        {"nosink", VYX_nosink},
        {"enable", VYX_enable},
        {"impulse", VYX_impulse},
        {"impulsebody", VYX_impulsebody},
        {"intersect", VYX_intersect},
        {"intersectall", VYX_intersectall},
        {"slider", VYX_slider},
        {"sliderlimits", VYX_sliderlimits},
        {"hinge", VYX_hinge},
        {"hingelimit", VYX_hingelimit},
        {"force", VYX_force},
        {"mass", VYX_mass},
        {"geometry", VYX_geometry},
        {"angularfade", VYX_angularfade},
        {"linearfade", VYX_linearfade},
        {"autodisable", VYX_autodisable},
        {"autofreezetreshold", VYX_autofreezetreshold},
        {"pinup", VYX_pinup},
        {"getspeed", VYX_getspeed},
        {"setmaterial", VYX_setmaterial},
        {"transformflags", VYX_transformflags},
        {"disablesub", VYX_disablesub},
        {"closestobj", VYX_closestobj},
        {"deleteobj", VYX_deleteobj},
        {"cancollide", VYX_cancollide},
        {"collidewithworld", VYX_collidewithworld},
    };
    return functions;
}

void RegisterPhysicsScriptFunctions(lua_State* L) {
    if (!L) return;
    // newbox acts as the marker: the table counts as present only when that global is a guarded
    // function, so a script's own newbox leads to the whole table being registered over it.
    lua_getglobal(L, "newbox");
    const bool registered = IsCheckedPhysicsFunction(L, -1);
    lua_pop(L, 1);
    if (registered) return;
    // Body functions are registered first, then the skeleton functions.
    for (const auto* group : {&BodyScriptFunctions(), &SkeletonScriptFunctions()})
        for (const ScriptFunction& f : *group) {
            // Both hand nothing to the kit and answer with fixed results whatever they are given.
            if (f.function == VYX_collidewithworld || strcmp(f.name, "skeleton_bonegetpos") == 0) {
                // Registered as a plain global, without the guard.
                lua_pushcfunction(L, f.function);
                lua_setglobal(L, f.name);
                continue;
            }
            // Every other function runs behind the finite-number guard.
            RegisterCheckedPhysicsFunction(L, f);
        }
}

}  // namespace vyxLib
