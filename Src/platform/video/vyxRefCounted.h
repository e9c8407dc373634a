// The video layer's reference helpers: counted interface objects, releasing a held interface, and
// enumerators over a snapshot of held items.
#pragma once

#include <utility>
#include <vector>

#include "platform/system/vyxRefCountedInterface.h"
#include "platform/video/vyxDShow.h"

namespace vyxPlatform {


// Releases a held interface and clears the pointer.
template <typename T>
void ReleaseHeld(T*& held) {
    if (held) held->Release();
    held = nullptr;
}

// An enumerator over a snapshot of items, each held with a reference until the enumerator goes.
template <typename Enum, typename Item>
class TSnapshotEnum final : public TRefCounted<Enum> {
public:
    explicit TSnapshotEnum(std::vector<Item*> items) : m_items(std::move(items)) {
        for (Item* item : m_items) item->AddRef();
    }
    HRESULT Next(ULONG count, Item** out, ULONG* fetched) override {
        if (!out) return E_POINTER;
        ULONG given = 0;
        while (given < count && m_next < m_items.size()) {
            out[given] = m_items[m_next++];
            out[given]->AddRef();
            ++given;
        }
        if (fetched) *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        m_next = 0;
        return S_OK;
    }

private:
    ~TSnapshotEnum() override {
        for (Item* item : m_items) item->Release();
    }
    std::vector<Item*> m_items;
    std::size_t m_next = 0;
};

}  // namespace vyxPlatform
