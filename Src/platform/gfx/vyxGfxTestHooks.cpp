/*
 * Keeps the test hooks' state in process-wide globals. The refused formats and the caps and
 * display-mode overrides sit behind one mutex, while the cooperative level, present count and
 * recording switch are atomics used without it. Each override keeps a flag beside its value, so a
 * getter can tell "no override" from an override holding empty data. ResetHooks puts every hook
 * and the headless frame count back in one call.
 */
#include "platform/gfx/vyxGfxTestHooks.h"

#include <atomic>
#include <mutex>
#include <set>

#include "platform/gfx/vyxHeadlessFrames.h"

namespace vyxPlatform::gfx {

namespace {

std::mutex g_mutex;
std::set<DWORD> g_failingFormats;
bool g_hasCaps = false;
D3DCAPS8 g_caps;
bool g_hasModes = false;
std::vector<D3DDISPLAYMODE> g_modes;
std::atomic<HRESULT> g_cooperativeLevel{D3D_OK};
std::atomic<unsigned long> g_presents{0};
std::atomic<bool> g_recording{false};

}  // namespace

void FailDeviceCreationFor(D3DFORMAT format) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_failingFormats.insert(format);
}

void ClearDeviceCreationFailures() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_failingFormats.clear();
}

bool IsDeviceCreationFailing(D3DFORMAT format) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_failingFormats.count(format) != 0;
}

void OverrideCaps(const D3DCAPS8* caps) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The flag follows the pointer: null turns the override off and leaves the old caps in g_caps,
    // unread while the flag is off.
    g_hasCaps = caps != nullptr;
    if (caps) g_caps = *caps;
}

bool GetCapsOverride(D3DCAPS8* caps) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // caps is written only when an override is set; on false it keeps what the caller had there.
    if (g_hasCaps) *caps = g_caps;
    return g_hasCaps;
}

void OverrideDisplayModes(const std::vector<D3DDISPLAYMODE>* modes) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_hasModes = modes != nullptr;
    // A null pointer also empties the stored list, so an earlier list does not stay behind.
    g_modes = modes ? *modes : std::vector<D3DDISPLAYMODE>();
}

bool GetDisplayModesOverride(std::vector<D3DDISPLAYMODE>& modes) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_hasModes) modes = g_modes;
    return g_hasModes;
}

void ForceCooperativeLevel(HRESULT result) {
    g_cooperativeLevel = result;
}

HRESULT ForcedCooperativeLevel() {
    return g_cooperativeLevel;
}

unsigned long PresentCount() {
    return g_presents;
}

void CountPresent() {
    ++g_presents;
}

void UseRecordingDevices(bool on) {
    g_recording = on;
}

bool UsingRecordingDevices() {
    return g_recording;
}

void ResetHooks() {
    g_recording = false;
    // These helpers each take g_mutex themselves, and ResetHooks holds no lock of its own, so
    // other threads may see the hooks part-way reset.
    ClearDeviceCreationFailures();
    OverrideCaps(nullptr);
    OverrideDisplayModes(nullptr);
    ForceCooperativeLevel(D3D_OK);
    g_presents = 0;
    CHeadlessFrames::Reset();
}

}  // namespace vyxPlatform::gfx
