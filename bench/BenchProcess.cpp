// The benchmark process starts as the engine's does, so that the allocator behaves the same.
#include "platform/system/vyxAllocator.h"

namespace {

const bool kAllocatorConfigured = (vyxPlatform::ConfigureAllocator(), true);

}  // namespace
