#include "platform/system/vyxAllocator.h"

#include <malloc.h>

namespace vyxPlatform {

void ConfigureAllocator() {
    // Free memory at the top of the heap is returned only beyond this much.
    constexpr int kTrimThreshold = 256 * 1024 * 1024;
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

}  // namespace vyxPlatform
