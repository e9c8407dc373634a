// An engine on a recording device with the level "sea" current, for the sky, the weather and the
// level objects of the environment.
#pragma once

#include <string>
#include <vector>

#include "engine/EngineDeviceFixture.h"
#include "environment/sky/vyxSkyDome.h"
#include "environment/sky/vyxWeather.h"
#include "platform/gfx/vyxRecordingBuffer.h"

namespace skytest {

class SkyDevice : public enginetest::EngineDevice {
protected:
    // The engine on `config` with its sky and weather switched as asked, then the level "sea" made
    // current (which restores every device object).
    void StartSea(const std::string& config = "", bool sky = true, bool weather = true) {
        Start(config);
        engine->EnableSky(sky);
        engine->EnableWeather(weather);
        engine->LoadEmptyLevel("sea");
        engine->SwitchLevel("sea");
    }
    CSkyDome* Sky() { return engine->GetSkyDome(); }
    CWeather* Weather() { return engine->GetWeather(); }
    IDirect3DDevice8* Device() { return engine->GetDevice(); }
    void LookAt(const Vector3D& eye, const Vector3D& target) { engine->LookAt(eye, target, 0.0f); }
    // The bytes a recording vertex or index buffer holds.
    template <typename Buffer>
    static const std::vector<std::uint8_t>& BytesOf(Buffer* buffer) {
        using Recording = vyxPlatform::gfx::CRecordingBuffer<
            Buffer, std::conditional_t<std::is_same_v<Buffer, IDirect3DVertexBuffer8>, D3DVERTEXBUFFER_DESC,
                                       D3DINDEXBUFFER_DESC>>;
        return dynamic_cast<Recording*>(buffer)->Bytes();
    }
    static std::string LabelOf(IUnknown* resource) {
        return dynamic_cast<vyxPlatform::gfx::CRecordingResource*>(resource)->Label();
    }
    // How many calls start with the prefix.
    size_t Count(const std::string& prefix) const { return Calls(prefix).size(); }
    // Index of the first call starting with the prefix, or -1.
    long FirstIndex(const std::string& prefix) const {
        const auto& calls = recorder->Calls();
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].rfind(prefix, 0) == 0) return static_cast<long>(i);
        return -1;
    }
};

}  // namespace skytest
