// Forward declarations of the math value types, for headers that only pass them by reference.
// A plain "struct Vector3D;" at global scope would clash with the using-declarations below.
#pragma once

namespace kivMath {
struct Vector3D;
struct Vector4D;
struct Matrix3D;
struct Matrix4D;
struct Quaternion;
struct BoundingBox;
}  // namespace kivMath

using kivMath::BoundingBox;
using kivMath::Matrix3D;
using kivMath::Matrix4D;
using kivMath::Quaternion;
using kivMath::Vector3D;
