/*
 * Checks how CLightManager hands its point lights to a recording device. After Render, list
 * position i lands at light index i + 1, and index 0 is never touched. When a later list is
 * shorter, every index past it, up to the device's MaxActiveLights, is switched off once. The
 * helpers build a point light placed by its x coordinate and read an index's enable flag back from
 * the device.
 */
#include <gtest/gtest.h>

#include "engine/vyxLightManager.h"
#include "support/RecordingDevice.h"

namespace {

D3DLIGHT8 PointLight(float x) {
    D3DLIGHT8 light;
    light.Type = D3DLIGHT_POINT;
    light.Position = D3DVECTOR{x, 0.0f, 0.0f};
    light.Range = 100.0f;
    return light;
}

BOOL Enabled(IDirect3DDevice8* device, DWORD index) {
    BOOL on = TRUE;
    device->GetLightEnable(index, &on);
    return on;
}

}  // namespace

TEST(LightManager, LightsFromIndexOneAndEveryLaterIndexDisabled) {
    RecordingDevice rec;
    D3DCAPS8 caps;
    rec.Device()->GetDeviceCaps(&caps);
    // The expected call list below runs up to MaxActiveLights, so the device must offer slots
    // beyond the five lights and the two that replace them.
    ASSERT_GE(caps.MaxActiveLights, 7u);
    CLightManager lights;
    for (int i = 0; i < 5; ++i) lights.AddLight(PointLight(static_cast<float>(i)));
    EXPECT_EQ(lights.Render(rec.Device(), nullptr), 0);
    for (DWORD i = 1; i <= 5; ++i) EXPECT_TRUE(Enabled(rec.Device(), i)) << i;
    D3DLIGHT8 set;
    ASSERT_EQ(rec.Device()->GetLight(5, &set), D3D_OK);
    // The fifth light was built at x = 4 and sits at index 5, because list position i goes to
    // index i + 1.
    EXPECT_EQ(set.Position.x, 4.0f);

    lights.Clear();
    lights.AddLight(PointLight(10.0f));
    lights.AddLight(PointLight(20.0f));
    // Clearing the record here leaves only the second render's calls for the exact comparison at
    // the end.
    rec.Recorder()->ClearCalls();
    lights.Render(rec.Device(), nullptr);
    EXPECT_TRUE(Enabled(rec.Device(), 1));
    EXPECT_TRUE(Enabled(rec.Device(), 2));
    for (DWORD i = 3; i <= 5; ++i) EXPECT_FALSE(Enabled(rec.Device(), i)) << i;

    // Index 0 belongs to the other renderers; each later index is disabled once.
    std::vector<std::string> expected = {"SetLight(1)", "LightEnable(1, 1)", "SetLight(2)", "LightEnable(2, 1)"};
    for (DWORD i = 3; i < caps.MaxActiveLights; ++i) expected.push_back("LightEnable(" + std::to_string(i) + ", 0)");
    EXPECT_EQ(rec.Calls(), expected);
}

TEST(LightManager, AnEmptyListDisablesEveryIndexButZero) {
    RecordingDevice rec;
    CLightManager lights;
    lights.Render(rec.Device(), nullptr);
    const auto calls = rec.CallsStartingWith("LightEnable(");
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "LightEnable(1, 0)");
    EXPECT_TRUE(rec.CallsStartingWith("LightEnable(0").empty());
}
