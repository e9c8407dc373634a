/*
 * Replaces the executable's global operator new and delete with malloc and free, and while at
 * least one probe is alive records the largest size requested. Probes share one counter and one
 * maximum: constructing a probe resets the maximum, so a probe opened inside another restarts it
 * for both.
 */
#include "support/AllocationProbe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int> g_probes{0};
std::atomic<std::size_t> g_largest{0};

void* Allocate(std::size_t size) {
    if (g_probes.load(std::memory_order_relaxed) > 0) {
        std::size_t seen = g_largest.load(std::memory_order_relaxed);
        // compare_exchange_weak reloads seen when it fails, so the loop ends once the stored
        // maximum is at least size.
        while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {}
    }
    // A request of 0 bytes gets 1, so malloc's possible null for 0 does not turn into bad_alloc.
    return std::malloc(size ? size : 1);
}

void* AllocateOrThrow(std::size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}

}  // namespace

namespace testsupport {

AllocationProbe::AllocationProbe() {
    g_largest = 0;
    ++g_probes;
}

AllocationProbe::~AllocationProbe() { --g_probes; }

std::size_t AllocationProbe::Largest() const { return g_largest; }

}  // namespace testsupport

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
