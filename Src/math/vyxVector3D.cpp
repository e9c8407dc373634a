#include "math/vyxVector3D.h"

#include "math/vyxMathFunctions.h"

namespace kivMath {

Vector3D Vector3D::GetPerpendicular() const {
    Vector3D axis;
    if (x < y && x < z)
        axis = Vector3D(1.0f, 0.0f, 0.0f);
    else if (x >= y && y < z)
        axis = Vector3D(0.0f, 1.0f, 0.0f);
    else
        axis = Vector3D(0.0f, 0.0f, 1.0f);
    Vector3D c = Cross(*this, axis);
    // The signed choice above picks Y for a vector along -Y, whose cross product then vanishes and
    // would normalize to (0, 1, 0), parallel to it. Cross with Z there instead.
    if (c.Length() < 1e-10f && y != 0.0f) c = Cross(*this, Vector3D(0.0f, 0.0f, 1.0f));
    return c.GetNormalized();
}

}  // namespace kivMath
