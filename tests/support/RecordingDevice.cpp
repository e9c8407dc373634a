/*
 * Builds a headless window, a Direct3D object and a device with the recording hooks switched on,
 * then checks that the device really is a recorder; the destructor undoes it all in reverse order.
 */
#include "support/RecordingDevice.h"

#include "support/TestWindow.h"

#include <stdexcept>

#include "platform/gfx/vyxGfxTestHooks.h"
#include "platform/window/vyxWindows.h"

RecordingDevice::RecordingDevice(UINT width, UINT height, bool autoDepth) {
    vyxPlatform::SetHeadless(true);
    vyxPlatform::gfx::ResetHooks();
    // The hooks are set before any device is made, so CreateDevice hands back a recorder.
    vyxPlatform::gfx::UseRecordingDevices(true);
    m_window = CreateTestWindow("RecordingDevice", static_cast<int>(width), static_cast<int>(height));
    m_d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = WindowedParams(m_window, width, height);
    pp.EnableAutoDepthStencil = autoDepth ? TRUE : FALSE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    if (!m_window || !m_d3d ||
        FAILED(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, m_window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &m_device)))
        throw std::runtime_error("no recording device");
    // The recorder is the device itself seen as its class, so only m_device is released.
    m_recorder = dynamic_cast<vyxPlatform::gfx::CRecordingDevice*>(m_device);
    if (!m_recorder) throw std::runtime_error("CreateDevice did not make a recording device");
}

RecordingDevice::~RecordingDevice() {
    if (m_device) m_device->Release();
    if (m_d3d) m_d3d->Release();
    if (m_window) DestroyWindow(m_window);
    vyxPlatform::gfx::ResetHooks();
    vyxPlatform::SetHeadless(false);
}

std::vector<std::string> RecordingDevice::CallsStartingWith(const std::string& prefix) const {
    // An empty prefix matches every call.
    std::vector<std::string> found;
    for (const std::string& call : Calls())
        if (call.compare(0, prefix.size(), prefix) == 0) found.push_back(call);
    return found;
}
