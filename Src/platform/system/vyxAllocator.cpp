#include "platform/system/vyxAllocator.h"

#include <malloc.h>

namespace vyxPlatform {

void ConfigureAllocator() {
    // Free memory at the top of the heap is returned only beyond this much.
    constexpr int kTrimThreshold = 256 * 1024 * 1024;
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    // Setting a threshold freezes the allocator's own tuning, which would otherwise raise the mapping
    // threshold after the first large free: without this, every block above 128 KB (a model's arrays,
    // a frame's buffers) would be mapped and unmapped again on each use. 32 MB is the largest allowed.
    constexpr int kMmapThreshold = 32 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
}

}  // namespace vyxPlatform
