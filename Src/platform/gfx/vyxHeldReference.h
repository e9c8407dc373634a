// A slot that holds a reference on the object it names: the new object gains its reference before
// the old one loses its own, so setting the same object again never frees it.
#pragma once

namespace vyxPlatform::gfx {

template <typename T>
void HoldReference(T*& slot, T* object) {
    if (object) object->AddRef();
    if (slot) slot->Release();
    slot = object;
}

}  // namespace vyxPlatform::gfx
