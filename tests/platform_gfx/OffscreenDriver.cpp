// Windows made by these tests never reach a developer's display: SDL uses its offscreen driver
// unless the environment names another.
#include <cstdlib>

namespace {

const bool kOffscreen = [] { return ::setenv("SDL_VIDEODRIVER", "offscreen", 0) == 0; }();

}  // namespace
