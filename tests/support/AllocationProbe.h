// The largest single allocation made through operator new while a probe lives, so that a test can
// show that a reader refuses a file before it allocates what the file's header asks for. Linking
// this replaces the global operator new and delete of the test executable (they go to malloc and
// free, which the sanitizers watch as they watch any other).
#pragma once

#include <cstddef>

namespace testsupport {

class AllocationProbe {
public:
    AllocationProbe();
    ~AllocationProbe();
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

    std::size_t Largest() const;
};

}  // namespace testsupport
