// How the process's allocator is set up at start-up.
#pragma once

namespace vyxPlatform {

// Keeps freed memory in the process instead of handing it back to the system after each large free:
// a frame frees and allocates the same large blocks again, and fresh pages from the system cost a
// fault and a clearing each (the GL driver's per-draw copies slowed several times). Call once, early.
void ConfigureAllocator();

}  // namespace vyxPlatform
