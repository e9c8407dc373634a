// The numbers scripts give the physics functions. Every function of the physics table runs behind
// one guard that refuses a call given a number that is not finite (NaN or infinite, also written as
// text): such a number would poison the bodies it reaches for good. The readers below clamp extreme
// values, which would overflow the kit's arithmetic, with a log line naming the call.
#pragma once

#include "math/vyxVector3D.h"
#include "platform/physics/vyxPhysicsKit.h"
#include "script/vyxScriptFunctions.h"

struct lua_State;

namespace vyxLib {

// Lengths in scene units: positions, pivots, sizes, radii, offsets, ray ends, and the sizes a body
// maker works out from a model's box and scale: 10 km either way, the world box of a world without
// level collision.
constexpr double kMaxPhysicsLength = 1.0e6;
// Everything else: masses, inertias, forces, angles, fades, densities, gravity.
constexpr double kMaxPhysicsAmount = 1.0e9;
// Speeds scripts give (the velocity of an impulse), metres a second: the fastest the kit moves a body.
constexpr double kMaxPhysicsSpeed = vyxPlatform::physics::kMaxBodySpeed;
// Factors a model's size is multiplied by.
constexpr double kMaxPhysicsScale = 1.0e4;
// The lightest body that moves and the least inertia of one that turns: a force on anything lighter
// outruns the kit's floats (1e9 on a mass of 1e-30 is an infinite acceleration).
constexpr double kMinPhysicsMass = 1.0e-3;
constexpr double kMinPhysicsInertia = 1.0e-6;

// The guard: false, with a log line naming the function, when an argument from `first` on is a
// number (or text that reads as one) that is not finite.
bool AllArgumentsFinite(lua_State* L, const char* name, int first = 1);
// Registers the function as a global that runs behind the guard.
void RegisterCheckedPhysicsFunction(lua_State* L, const ScriptFunction& function);
// True when the global is a function registered by RegisterCheckedPhysicsFunction.
bool IsCheckedPhysicsFunction(lua_State* L, int index);

// The optional number at index (its default when missing), clamped to +-limit with a log line.
float PhysicsNumber(lua_State* L, int index, double def, double limit);
inline float PhysicsLength(lua_State* L, int index, double def) { return PhysicsNumber(L, index, def, kMaxPhysicsLength); }
inline float PhysicsAmount(lua_State* L, int index, double def) { return PhysicsNumber(L, index, def, kMaxPhysicsAmount); }
// Three from `first` on, each 0 by default.
Vector3D PhysicsLengths(lua_State* L, int first);
Vector3D PhysicsAmounts(lua_State* L, int first);
Vector3D PhysicsSpeeds(lua_State* L, int first);
// A mass or an inertia at index (`def` when missing) into `out`: 0 stays 0 (a static body, or one
// that does not turn that way); below 0 it means nothing and the call is refused (false, with a log
// line); between 0 and `least` it is raised to `least`, and clamped above, with a log line.
bool PhysicsMass(lua_State* L, int index, double def, double least, float& out);
// A number that means nothing below 0 (a viscosity, a speed limit, a friction) is raised to 0 with a
// log line; clamped above like every amount.
float PhysicsNonNegative(lua_State* L, int index, double def);
// A size in metres that a body maker worked out, at most the length limit, with a log line.
float PhysicsSize(float metres);
Vector3D PhysicsSizes(const Vector3D& metres);

}  // namespace vyxLib
