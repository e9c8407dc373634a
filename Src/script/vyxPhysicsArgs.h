// The numbers scripts give the physics functions. Every function of the physics table runs behind
// one guard that refuses a call given a number that is not finite (NaN or infinite, also written as
// text): such a number would poison the bodies it reaches for good. The readers below clamp extreme
// values, which would overflow the kit's arithmetic, with a log line naming the call.
#pragma once

#include "math/vyxVector3D.h"
#include "script/vyxScriptFunctions.h"

struct lua_State;

namespace vyxLib {

// Lengths in scene units: positions, pivots, sizes, radii, offsets, ray ends (100 km).
constexpr double kMaxPhysicsLength = 1.0e7;
// Everything else: masses, inertias, forces, speeds, angles, fades, densities, gravity.
constexpr double kMaxPhysicsAmount = 1.0e9;
// Factors a model's size is multiplied by.
constexpr double kMaxPhysicsScale = 1.0e4;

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

}  // namespace vyxLib
