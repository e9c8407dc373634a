// Releasing a held Direct3D interface and forgetting it in one step, so that no released pointer
// stays behind in a field.
#pragma once

#include "platform/gfx/vyxD3D8.h"

namespace vyxLib {

// The Release result, 0 for a null pointer; the variable is null afterwards.
template <typename T>
ULONG ReleaseInterface(T*& pointer) {
    if (!pointer) return 0;
    const ULONG left = pointer->Release();
    pointer = nullptr;
    return left;
}

}  // namespace vyxLib
