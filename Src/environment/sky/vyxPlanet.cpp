/*
 * Turns a vector perpendicular to the axis about that axis by orbitPhase.
 */
#include "environment/sky/vyxPlanet.h"

#include "math/vyxMatrix4D.h"

kivMath::Vector3D CPlanet::GetDirection() const {
    return (axis.GetPerpendicular() * kivMath::Matrix4D::RotationAxis(axis, orbitPhase)).GetNormalized();
}
