// Reference counting as COM objects have it, for the interface objects of the platform layers: a
// new object holds one reference, its maker's, and Release deletes it at zero. The count is atomic
// because objects are handed between the main thread and the layers' own threads.
#pragma once

#include <atomic>
#include <cstdint>

namespace vyxPlatform {

template <typename Interface>
class TRefCounted : public Interface {
public:
    std::uint32_t AddRef() override { return ++m_references; }
    std::uint32_t Release() override {
        const std::uint32_t left = --m_references;
        if (left == 0) delete this;
        return left;
    }

protected:
    TRefCounted() = default;
    ~TRefCounted() override = default;

private:
    std::atomic<std::uint32_t> m_references{1};
};

}  // namespace vyxPlatform
