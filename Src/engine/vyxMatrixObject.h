// What CEngineObject::AsMatrixObject points to: the placement of an object that is not
// transformable (a particle source keeps it as its first own field) and the model it follows.
#pragma once

#include <cstdint>

#include "math/vyxMatrix4D.h"

struct SMatrixObject {
    Matrix4D placement{1.0f};
    // The followed model object as a handle, 0 for none; resolved through the live-object registry
    // when used, so a deleted model is simply no longer followed.
    std::uint64_t parent = 0;
};
