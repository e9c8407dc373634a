// Vector arithmetic for the scripts: vectors go in as three numbers and come back as three results.
// Worked in floats, like the rest of the engine's math; no engine is needed.
#include <cmath>

#include "math/vyxMath.h"
#include "script/host/vyxScriptArgs.h"
#include "script/vyxScriptFunctions.h"

namespace vyxLib {

namespace {

int ReturnVector(lua_State* L, const Vector3D& v) {
    PushVector(L, v);
    return 3;
}

int ReturnNumber(lua_State* L, float value) {
    lua_pushnumber(L, value);
    return 1;
}

}  // namespace

int VYX_AddVectors(lua_State* L) { return ReturnVector(L, ScriptOptVector(L, 1) + ScriptOptVector(L, 4)); }

int VYX_SubVectors(lua_State* L) { return ReturnVector(L, ScriptOptVector(L, 1) - ScriptOptVector(L, 4)); }

int VYX_MulVector(lua_State* L) { return ReturnVector(L, ScriptOptVector(L, 1) * ScriptOptFloat(L, 4, 0)); }

int VYX_DivVector(lua_State* L) {
    Vector3D v = ScriptOptVector(L, 1);
    const float d = ScriptOptFloat(L, 4, 0);
    if (std::fabs(d) >= 0.00001f) v *= 1.0f / d;
    return ReturnVector(L, v);
}

int VYX_DotProduct(lua_State* L) {
    return ReturnNumber(L, kivMath::Dot(ScriptOptVector(L, 1), ScriptOptVector(L, 4)));
}

int VYX_CrossProduct(lua_State* L) {
    return ReturnVector(L, kivMath::Cross(ScriptOptVector(L, 1), ScriptOptVector(L, 4)));
}

int VYX_VectorLength(lua_State* L) { return ReturnNumber(L, ScriptOptVector(L, 1).Length()); }

int VYX_Normalize(lua_State* L) { return ReturnVector(L, ScriptOptVector(L, 1).GetNormalized()); }

int VYX_MirrorVector(lua_State* L) {
    const Vector3D n = ScriptOptVector(L, 1);
    const Vector3D v = ScriptOptVector(L, 4);
    return ReturnVector(L, v - n * (2.0f * kivMath::Dot(n, v)));
}

int VYX_Vector2Angle(lua_State* L) {
    const Vector3D v = ScriptOptVector(L, 1);
    const float horizontal = std::sqrt(v.x * v.x + v.z * v.z);
    // Too short to have a heading.
    if (horizontal < 0.1f) return ReturnNumber(L, 0.0f);
    return ReturnNumber(L, kivMath::AngleXZ(Vector3D(v.x, 0.0f, v.z) * (1.0f / horizontal)));
}

// Distance from P to the segment AB, the direction from the segment to P, and where the foot of the
// perpendicular falls along AB as a fraction of its length (not limited to 0..1).
int VYX_Dist2Line(lua_State* L) {
    const Vector3D a = ScriptOptVector(L, 1);
    const Vector3D b = ScriptOptVector(L, 4);
    const Vector3D p = ScriptOptVector(L, 7);
    Vector3D u = b - a;
    const float length = u.Length();
    // A segment of no length is the point A: every foot falls on it.
    const bool degenerate = length < 1e-10f;
    if (!degenerate) u *= 1.0f / length;
    const float t = degenerate ? 0.0f : kivMath::Dot(u, p - a);
    Vector3D closest = a;
    if (t > length)
        closest = b;
    else if (t >= 0.0f)
        closest = a + u * t;
    Vector3D w = p - closest;
    const float distance = w.Length();
    // P on the segment has no direction from it.
    w = distance < 1e-10f ? Vector3D() : w * (1.0f / distance);
    lua_pushnumber(L, distance);
    PushVector(L, w);
    lua_pushnumber(L, degenerate ? 0.0f : t / length);
    return 5;
}

int VYX_RotateVector(lua_State* L) {
    const Vector3D v = ScriptOptVector(L, 1);
    const Vector3D angles = ScriptOptVector(L, 4);
    Matrix3D rotation(1.0f);
    rotation.RotateY(angles.y);
    rotation.RotateX(angles.x);
    rotation.RotateZ(angles.z);
    return ReturnVector(L, v * rotation);
}

const std::vector<ScriptFunction>& VectorScriptFunctions() {
    static const std::vector<ScriptFunction> functions = {
        {"Vector2Angle", VYX_Vector2Angle}, {"Dist2Line", VYX_Dist2Line},
        {"Normalize", VYX_Normalize},       {"SubVectors", VYX_SubVectors},
        {"AddVectors", VYX_AddVectors},     {"DivVector", VYX_DivVector},
        {"MulVector", VYX_MulVector},       {"MirrorVector", VYX_MirrorVector},
        {"DotProduct", VYX_DotProduct},     {"VectorLength", VYX_VectorLength},
        {"CrossProduct", VYX_CrossProduct}, {"RotateVector", VYX_RotateVector},
    };
    return functions;
}

}  // namespace vyxLib
