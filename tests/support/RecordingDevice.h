// A recording device (no GL context, a call log) on a headless window, for tests that check what
// the engine asks of the device.
#pragma once

#include <string>
#include <vector>

#include "platform/gfx/vyxD3D8.h"
#include "platform/gfx/vyxRecordingDevice.h"

class RecordingDevice {
public:
    explicit RecordingDevice(UINT width = 640, UINT height = 480, bool autoDepth = false);
    ~RecordingDevice();
    RecordingDevice(const RecordingDevice&) = delete;
    RecordingDevice& operator=(const RecordingDevice&) = delete;

    IDirect3DDevice8* Device() const { return m_device; }
    vyxPlatform::gfx::CRecordingDevice* Recorder() const { return m_recorder; }
    const std::vector<std::string>& Calls() const { return m_recorder->Calls(); }
    // The calls that start with `prefix`, in order.
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const;

private:
    HWND m_window = nullptr;
    IDirect3D8* m_d3d = nullptr;
    IDirect3DDevice8* m_device = nullptr;
    vyxPlatform::gfx::CRecordingDevice* m_recorder = nullptr;
};
