// One contact of a sphere swept through the level: the surface normal and how deep the sphere went
// in. CollideSphere and CLevel::CollideStaticObjects take their contact list as a
// std::vector<SSphereContact>* behind the void pointer.
#pragma once

#include <vector>

#include "math/vyxVector3D.h"

struct SSphereContact {
    Vector3D normal;
    float depth = 0.0f;
};

using SphereContacts = std::vector<SSphereContact>;
