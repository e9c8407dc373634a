/*
 * Fetches every listed entry point, in list order, through the caller's lookup function. It stops
 * at the first entry point the lookup cannot supply.
 */
#include "platform/gfx/vyxGLFunctions.h"

namespace vyxPlatform::gfx {

bool CGLFunctions::Load(void* (*getProcAddress)(const char*), const char** missing) {
#define VYX_GL_LOAD(fn)                                          \
    fn = reinterpret_cast<decltype(fn)>(getProcAddress(#fn));     \
    if (!fn) {                                                   \
        if (missing) *missing = #fn;                             \
        return false;                                            \
    }
    VYX_GL_FUNCTIONS(VYX_GL_LOAD)
#undef VYX_GL_LOAD
    glClipControl = reinterpret_cast<decltype(glClipControl)>(getProcAddress("glClipControl"));
    return true;
}

}  // namespace vyxPlatform::gfx
