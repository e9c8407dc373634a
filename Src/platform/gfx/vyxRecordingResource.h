// What every resource of the recording device shares: a label for the call log ("tex#3"), a
// reference on the device, and the default-pool count that decides whether Reset may run.
#pragma once

#include <atomic>
#include <string>

#include "platform/gfx/vyxD3D8.h"

namespace vyxPlatform::gfx {

class CRecordingDevice;

class CRecordingResource {
public:
    CRecordingResource(const CRecordingResource&) = delete;
    CRecordingResource& operator=(const CRecordingResource&) = delete;

    const std::string& Label() const { return m_label; }
    D3DPOOL Pool() const { return m_pool; }

protected:
    CRecordingResource(CRecordingDevice* device, const char* kind, D3DPOOL pool);
    virtual ~CRecordingResource();
    ULONG AddReference() { return ++m_references; }
    // True when the last reference went: the caller deletes itself.
    bool DropReference(ULONG* left) { return (*left = --m_references) == 0; }
    HRESULT Device(IDirect3DDevice8** device) const;

    CRecordingDevice* m_device;

private:
    std::atomic<ULONG> m_references{1};
    D3DPOOL m_pool;
    std::string m_label;
};

// The label of a resource the recording device made ("tex#3"; "surface" for its surfaces), "null"
// for none, "foreign" for another backend's.
std::string RecordingLabel(IUnknown* resource);

}  // namespace vyxPlatform::gfx
