// The whole math library.
#pragma once

#include "math/vyxBoundingBox.h"
#include "math/vyxMathFunctions.h"
#include "math/vyxMatrix3D.h"
#include "math/vyxMatrix4D.h"
#include "math/vyxQuaternion.h"
#include "math/vyxVector3D.h"
#include "math/vyxVector4D.h"
